// An exchange record row.
#include "user/ExchangeDetailTableViewCell.h"

#include "kit/ui/Fonts.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "user/ConverDetailModel.h"
#include "util/UIColor.h"

#include <QUrl>

using namespace kit::ui;

ExchangeDetailTableViewCell::ExchangeDetailTableViewCell(const QString& reuseIdentifier)
    : TableViewCell(reuseIdentifier) {
    setBackgroundColor(Qt::white);
    m_headerImageView = View::make<ImageView>();
    m_headerImageView->setContentMode(ContentMode::ScaleAspectFill);
    m_headerImageView->setCornerRadius(22.5);
    m_headerImageView->setClipsToBounds(true);
    contentView().addSubview(m_headerImageView);
    auto label = [this](double size, const char* colour, const char* font) {
        auto l = View::make<Label>();
        l->setFont(Fonts::named(QString::fromLatin1(font), size));
        l->setTextColor(UIColor::hexString(QString::fromLatin1(colour)));
        contentView().addSubview(l);
        return l;
    };
    m_titleLabel = label(15, "333333", "PingFangSC-Medium");
    m_contLabel = label(12, "666666", "PingFangSC-Regular");
    m_numLabel = label(12, "888888", "PingFangSC-Regular");
    m_timeLabel = label(12, "888888", "PingFangSC-Regular");
    m_timeLabel->setTextAlignment(Qt::AlignRight);
    m_line = View::make<View>();
    m_line->setBackgroundColor(UIColor::hexString("f2f2f2"));
    contentView().addSubview(m_line);
}

void ExchangeDetailTableViewCell::setModel(std::shared_ptr<ConverDetailModel> model) {
    m_model = std::move(model);
    if (!m_model)
        return;
    m_titleLabel->setText(m_model->title);
    m_contLabel->setText(m_model->content);
    m_numLabel->setText(QStringLiteral("订单号：%1").arg(m_model->num));
    m_timeLabel->setText(m_model->time);
    m_headerImageView->setImageWithURL(QUrl(m_model->imageUrl), QStringLiteral("pic_vip"));
}

void ExchangeDetailTableViewCell::layoutSubviews() {
    TableViewCell::layoutSubviews();
    const double w = bounds().width();
    const double h = bounds().height();
    m_headerImageView->setFrame(QRectF(15, 16, 45, 45));
    m_titleLabel->setFrame(QRectF(72, 14, w - 72 - 15, 21));
    m_contLabel->setFrame(QRectF(72, 38, w - 72 - 15, 18));
    m_numLabel->setFrame(QRectF(72, 62, w - 72 - 150, 18));
    m_timeLabel->setFrame(QRectF(w - 15 - 140, 62, 140, 18));
    m_line->setFrame(QRectF(15, h - 1, w - 15, 1));
}
