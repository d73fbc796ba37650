// A notice row of the ticker.
#include "promo/QZAdScrollViewCell.h"

#include "kit/ui/Fonts.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "util/UIColor.h"

#include <QUrl>

using namespace kit::ui;

QZAdScrollViewCell::QZAdScrollViewCell(const QString& reuseIdentifier)
    : CollectionViewCell(reuseIdentifier) {
    setBackgroundColor(Qt::white);
    contentView().setBackgroundColor(Qt::white);
    m_leftImageView = View::make<ImageView>(QRectF(12, 9, 75, 27));
    m_leftImageView->setClipsToBounds(true);
    m_leftImageView->setContentMode(ContentMode::ScaleAspectFill);
    contentView().addSubview(m_leftImageView);
    // The label gets no frame here; layoutSubviews() sets it once the row's width is known.
    m_adTextLabel = View::make<Label>();
    m_adTextLabel->setTextColor(UIColor::hexString("666666"));
    m_adTextLabel->setFont(Fonts::named(QStringLiteral("PingFangSC-Medium"), 15));
    contentView().addSubview(m_adTextLabel);
}

void QZAdScrollViewCell::layoutSubviews() {
    CollectionViewCell::layoutSubviews();
    const QRectF picture = m_leftImageView->frame();
    // The picture ends at 12 + 75 = 87, so the text starts at 99. In a row 375 wide it gets 375 -
    // 12 - 99 = 264 points, and the maximum with zero avoids a negative width while the row is
    // still narrow.
    const double x = picture.right() + 12;
    m_adTextLabel->setFrame(
        QRectF(x, picture.center().y() - 20, std::max(0.0, bounds().width() - 12 - x), 40));
}

void QZAdScrollViewCell::setDataDic(const QJsonObject& record) {
    // The record is kept even when it is incomplete; only the display is skipped below. The row is
    // then blank because prepareForReuse() has emptied it, not because anything is cleared here.
    m_dataDic = record;
    const QString picture = record.value(QStringLiteral("notice_pic")).toString();
    const QString text = record.value(QStringLiteral("notice_cont")).toString();
    if (picture.isEmpty() || text.isEmpty())
        return;
    m_leftImageView->setImageWithURL(QUrl(picture));
    m_adTextLabel->setText(text);
}

void QZAdScrollViewCell::prepareForReuse() {
    CollectionViewCell::prepareForReuse();
    // A reused row never keeps the previous notice: a tap would route it as this one.
    m_leftImageView->cancelImageLoad();
    m_leftImageView->setImage(QImage());
    m_adTextLabel->setText(QString());
    m_dataDic = {};
}
