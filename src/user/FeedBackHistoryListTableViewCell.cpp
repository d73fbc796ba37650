// A feedback history row.
#include "user/FeedBackHistoryListTableViewCell.h"

#include "kit/ui/Fonts.h"
#include "kit/ui/Label.h"
#include "user/FeedHistoryListModel.h"
#include "util/Tools.h"
#include "util/UIColor.h"

#include <cmath>

using namespace kit::ui;

namespace {
// Shows one feedback report with the answer below it, and computes row heights. setModel fills the
// labels, shows or hides the answer area by status and requests a layout; layoutSubviews then
// measures the labels' texts and stacks the gap, the report area and the answer area. The static
// heightFor works from a model alone, before any cell exists, and repeats the sizes 6, 120 and 78
// as plain numbers, so a change to these constants must be made there too.
constexpr double kTopSpace = 6;
constexpr double kFeedArea = 120;  // the report's area without its text
constexpr double kAnswerArea = 78; // the answer's area without its text
constexpr double kPad = 12;

// Shared by both content labels and by the probe in textHeight, so that texts are measured in the
// font they are drawn in.
QFont textFont() {
    return Fonts::named(QStringLiteral("PingFangSC-Medium"), 14);
}

// Measures with a throwaway label that has no line limit. Empty text takes no height, and
// fractions round up, so 39.2 becomes 40 and the last line is not cut.
double textHeight(const QString& text, double width) {
    if (text.isEmpty())
        return 0;
    Label probe;
    probe.setFont(textFont());
    probe.setNumberOfLines(0);
    probe.setText(text);
    return std::ceil(probe.sizeThatFits(QSizeF(width, 0)).height());
}

// Falls back to the text as it stands when unEncodeing yields no value.
QString decoded(const QString& text) {
    return Tools::unEncodeing(text).value_or(text);
}
} // namespace

FeedBackHistoryListTableViewCell::FeedBackHistoryListTableViewCell(const QString& reuseIdentifier)
    : TableViewCell(reuseIdentifier) {
    setBackgroundColor(Qt::white);
    m_topSpaceView = View::make<View>();
    m_topSpaceView->setBackgroundColor(UIColor::hexString("f2f2f2"));
    contentView().addSubview(m_topSpaceView);
    m_feedSuview = View::make<View>();
    contentView().addSubview(m_feedSuview);
    m_answerSubview = View::make<View>();
    m_answerSubview->setBackgroundColor(UIColor::hexString("f8f8f8"));
    contentView().addSubview(m_answerSubview);

    auto label = [](View& parent, double size, bool bold) {
        auto l = View::make<Label>();
        l->setFont(Fonts::named(bold ? QStringLiteral("PingFangSC-Semibold")
                                     : QStringLiteral("PingFangSC-Regular"),
                                size));
        l->setTextColor(UIColor::hexString("888888"));
        parent.addSubview(l);
        return l;
    };
    m_typeLabel = label(*m_feedSuview, 15, true);
    m_feedStatusLabel = label(*m_feedSuview, 13, false);
    m_feedTimeLabel = label(*m_feedSuview, 12, false);
    m_feedContentLabel = label(*m_feedSuview, 14, false);
    // Replaces the regular font set by the helper; with another font here, the heights from
    // textHeight would no longer fit the label.
    m_feedContentLabel->setFont(textFont());
    m_feedContentLabel->setNumberOfLines(0);
    m_answerTitleLabel = label(*m_answerSubview, 14, true);
    m_answerTitleLabel->setText(QStringLiteral("官方回复"));
    m_answerTimeLabel = label(*m_answerSubview, 12, false);
    m_answerContentLabel = label(*m_answerSubview, 14, false);
    m_answerContentLabel->setFont(textFont());
    m_answerContentLabel->setNumberOfLines(0);
    m_typeLabel->setTextColor(UIColor::hexString("333333"));
    m_feedContentLabel->setTextColor(UIColor::hexString("333333"));
    m_answerTitleLabel->setTextColor(UIColor::hexString("333333"));
    m_answerContentLabel->setTextColor(UIColor::hexString("666666"));
}

void FeedBackHistoryListTableViewCell::setModel(std::shared_ptr<FeedHistoryListModel> model) {
    m_model = std::move(model);
    if (!m_model)
        return;
    m_typeLabel->setText(m_model->feedType);
    m_feedTimeLabel->setText(m_model->feedTime);
    m_feedContentLabel->setText(decoded(m_model->feedContent));
    // Every status sets both, so a reused row never keeps another report's answer.
    switch (m_model->status()) {
    case 2:
        m_answerSubview->setHidden(false);
        m_answerTimeLabel->setText(m_model->answerTime);
        m_answerContentLabel->setText(decoded(m_model->answerContent));
        m_feedStatusLabel->setText(QStringLiteral("（已回复）"));
        m_feedStatusLabel->setTextColor(UIColor::hexString("888888"));
        break;
    case 1:
        m_answerSubview->setHidden(true);
        m_feedStatusLabel->setText(QStringLiteral("（未回复）"));
        m_feedStatusLabel->setTextColor(UIColor::hexString("ffad43"));
        break;
    // Takes each status other than 1 and 2, including the 0 of a status that is not a number. The
    // status colour needs no reset because the text is empty.
    default:
        m_answerSubview->setHidden(true);
        m_answerTimeLabel->setText(QString());
        m_answerContentLabel->setText(QString());
        m_feedStatusLabel->setText(QString());
        break;
    }
    // A reused row may keep its size while its texts change, and the frames depend on the text
    // heights.
    setNeedsLayout();
}

// Adds the fixed areas, the text heights and the 6-point gap; 198 is the report's 120 plus the
// answer's 78. With a report text of 40 and an answer of 20, status 2 gives 198 + 40 + 20 + 6 =
// 264, and status 1 gives 120 + 40 + 6 = 166.
double FeedBackHistoryListTableViewCell::heightFor(const FeedHistoryListModel& model,
                                                   double screenWidth) {
    const int s = model.status();
    // The 24 is kPad on both sides, matching textWidth in layoutSubviews for a row as wide as the
    // screen.
    const double width = screenWidth - 24;
    const double c = textHeight(model.feedContent, width);
    const double a = textHeight(model.answerContent, width);
    return (s == 2 ? 198 : 120) + c + (s == 1 ? 0 : a) + 6;
}

void FeedBackHistoryListTableViewCell::layoutSubviews() {
    TableViewCell::layoutSubviews();
    const double w = bounds().width();
    const double textWidth = w - 2 * kPad;
    const double c = textHeight(m_feedContentLabel->text(), textWidth);
    const double a = textHeight(m_answerContentLabel->text(), textWidth);
    m_topSpaceView->setFrame(QRectF(0, 0, w, kTopSpace));
    m_feedSuview->setFrame(QRectF(0, kTopSpace, w, kFeedArea + c));
    m_typeLabel->setFrame(QRectF(kPad, 18, 110, 21));
    m_feedStatusLabel->setFrame(QRectF(kPad + 100, 19, 100, 20));
    // Must run before the next line reads the frame: the status sits 4 points after the fitted
    // type text, so a type 60 points wide ends at 72 and the status starts at 76.
    m_typeLabel->sizeToFit();
    m_feedStatusLabel->setFrame(QRectF(m_typeLabel->frame().right() + 4, 19, 100, 20));
    m_feedTimeLabel->setFrame(QRectF(kPad, 46, textWidth, 18));
    m_feedContentLabel->setFrame(QRectF(kPad, 80, textWidth, c));
    // Starts where the report area ends: with a report text of 40 that is 6 + 120 + 40 = 166. The
    // frame is set even while the area is hidden.
    m_answerSubview->setFrame(QRectF(0, kTopSpace + kFeedArea + c, w, kAnswerArea + a));
    m_answerTitleLabel->setFrame(QRectF(kPad, 14, 100, 20));
    m_answerTimeLabel->setFrame(QRectF(kPad, 38, textWidth, 18));
    m_answerContentLabel->setFrame(QRectF(kPad, 64, textWidth, a));
}
