// A system message row.
#include "user/SysMsgTableViewCell.h"

#include "kit/ui/Button.h"
#include "kit/ui/Fonts.h"
#include "kit/ui/Label.h"
#include "kit/ui/TopLeftLabel.h"
#include "user/SysMsgModel.h"
#include "util/Tools.h"
#include "util/UIColor.h"

using namespace kit::ui;

namespace {
// Builds one message row, fills it from a record and works out its height from the text. The views
// are created once in the constructor; setModel then replaces the texts and the height of the link
// area, and layoutSubviews places everything. heightFor gives the total height without needing a
// cell, so its sums must stay in step with the positions in layoutSubviews.
constexpr double kPad = 15;
constexpr double kSpace = 10; // the gap under the row
QFont contentFont() {
    return Fonts::named(QStringLiteral("PingFangSC-Regular"), 14);
}

// Measures with a temporary label that has the same font and unlimited lines as the content label.
// Rounding up keeps a fraction of a point from cutting the last line: 39.2 becomes 40.
double contentHeight(const QString& text, double width) {
    Label probe;
    probe.setFont(contentFont());
    probe.setNumberOfLines(0);
    probe.setText(text);
    return std::ceil(probe.sizeThatFits(QSizeF(width, 0)).height());
}
} // namespace

SysMsgTableViewCell::SysMsgTableViewCell(const QString& reuseIdentifier)
    : TableViewCell(reuseIdentifier) {
    setSelectionStyle(TableViewCellSelectionStyle::None);
    setBackgroundColor(Qt::white);
    m_titleLabel = View::make<Label>();
    m_titleLabel->setFont(Fonts::named(QStringLiteral("PingFangSC-Medium"), 16));
    m_titleLabel->setTextColor(UIColor::hexString("333333"));
    contentView().addSubview(m_titleLabel);
    m_timeLabel = View::make<Label>();
    m_timeLabel->setFont(Fonts::named(QStringLiteral("PingFangSC-Regular"), 12));
    m_timeLabel->setTextColor(UIColor::hexString("999999"));
    m_timeLabel->setTextAlignment(Qt::AlignRight);
    contentView().addSubview(m_timeLabel);
    m_contentLabel = View::make<TopLeftLabel>();
    m_contentLabel->setFont(contentFont());
    m_contentLabel->setTextColor(UIColor::hexString("666666"));
    m_contentLabel->setNumberOfLines(0);
    contentView().addSubview(m_contentLabel);

    m_urlSubView = View::make<View>();
    m_urlSubView->setClipsToBounds(true);
    contentView().addSubview(m_urlSubView);
    m_urlTitleLabel = View::make<Label>();
    m_urlTitleLabel->setFont(Fonts::named(QStringLiteral("PingFangSC-Regular"), 13));
    m_urlTitleLabel->setTextColor(UIColor::hexString("333333"));
    m_urlSubView->addSubview(m_urlTitleLabel);
    m_urlPathBtn = View::make<Button>();
    QFont link = Fonts::named(QStringLiteral("PingFangSC-Regular"), 13);
    link.setUnderline(true);
    m_urlPathBtn->setFont(link);
    m_urlPathBtn->setTitleColor(UIColor::hexString("ffad43"));
    m_urlPathBtn->setContentHorizontalAlignment(Button::HorizontalAlignment::Left);
    // The address is read from the model at the time of the tap, so a reused cell opens the link
    // of the message it shows now.
    m_urlPathBtn->addTarget(ControlEvent::TouchUpInside, [this](Control&) { urlPathBtnClick(); });
    m_urlSubView->addSubview(m_urlPathBtn);

    m_spaceView = View::make<View>();
    m_spaceView->setBackgroundColor(UIColor::hexString("f2f2f2"));
    contentView().addSubview(m_spaceView);
}

void SysMsgTableViewCell::setModel(std::shared_ptr<SysMsgModel> model) {
    m_model = std::move(model);
    // A null model stops here, which leaves the earlier texts on the views; only the stored model
    // is cleared.
    if (!m_model)
        return;
    m_titleLabel->setText(m_model->title);
    m_timeLabel->setText(m_model->time);
    m_contentLabel->setText(m_model->content);
    // A caption without an address, or the reverse, counts as no link. heightFor repeats this
    // test, so change both together.
    const bool hasLink = !m_model->urlTitle.isEmpty() && !m_model->urlPath.isEmpty();
    m_urlSubView->setHidden(!hasLink);
    m_urlSubViewHeight = hasLink ? 60 : 0;
    // Emptying the texts keeps a reused cell from holding on to the previous message's link.
    m_urlTitleLabel->setText(hasLink ? m_model->urlTitle : QString());
    m_urlPathBtn->setTitle(hasLink ? m_model->urlPath : QString());
    setNeedsLayout();
}

double SysMsgTableViewCell::heightFor(const SysMsgModel& model, double width) {
    const bool hasLink = !model.urlTitle.isEmpty() && !model.urlPath.isEmpty();
    // Adds up the top padding, title, gap, text, link area, bottom padding and row gap. A text 40
    // high with a link gives 15 + 22 + 8 + 40 + 60 + 15 + 10 = 170, and without one 110.
    return kPad + 22 + 8 + contentHeight(model.content, width - 2 * kPad) + (hasLink ? 60 : 0) +
           kPad + kSpace;
}

void SysMsgTableViewCell::layoutSubviews() {
    TableViewCell::layoutSubviews();
    const double w = bounds().width();
    m_titleLabel->setFrame(QRectF(kPad, kPad, w - 2 * kPad - 130, 22));
    m_timeLabel->setFrame(QRectF(w - kPad - 130, kPad, 130, 22));
    // The text is measured again at the cell's current width; the 30 below is the title's 22 plus
    // the gap of 8.
    const double textH = m_model ? contentHeight(m_model->content, w - 2 * kPad) : 0;
    m_contentLabel->setFrame(QRectF(kPad, kPad + 30, w - 2 * kPad, textH));
    m_urlSubView->setFrame(QRectF(kPad, kPad + 30 + textH, w - 2 * kPad, m_urlSubViewHeight));
    m_urlTitleLabel->setFrame(QRectF(0, 8, w - 2 * kPad, 20));
    m_urlPathBtn->setFrame(QRectF(0, 30, w - 2 * kPad, 22));
    // Pinned to the bottom edge, so at the height from heightFor 15 points stay free above it.
    m_spaceView->setFrame(QRectF(0, bounds().height() - kSpace, w, kSpace));
}

void SysMsgTableViewCell::urlPathBtnClick() {
    if (m_model)
        Tools::openUrlInBrowser(m_model->urlPath);
}
