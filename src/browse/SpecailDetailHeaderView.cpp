// The topic detail's header and its favourite toggle.
#include "browse/SpecailDetailHeaderView.h"

#include "kit/net/HttpError.h"
#include "kit/ui/Button.h"
#include "kit/ui/Fonts.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/Resources.h"
#include "kit/ui/Screen.h"
#include "kit/ui/TopLeftLabel.h"
#include "model/ReplyValue.h"
#include "net/QZRequestManager.h"
#include "util/Tools.h"
#include "util/UIColor.h"

#include <QJsonArray>
#include <QUrl>

using namespace kit::ui;

namespace {
// Draws a topic's header and toggles its favourite state through the backend. The constructor
// places the fixed parts; setting a record fills them and fits the header's own height to the
// description. A tap on the favourite button flips it at once and sends an add or a removal, and
// collectDone then confirms or undoes the flip. A pending flag allows one such request at a time,
// and the id from a successful reply is kept on the record for a later removal.
constexpr double kMargin = 15;
constexpr double kContentTop = SpecailDetailHeaderView::kPictureHeight + 99;
constexpr double kContentBottom = 27;
} // namespace

SpecailDetailHeaderView::SpecailDetailHeaderView(const QRectF& frame) : View(frame) {
    const double w = frame.width();
    setBackgroundColor(UIColor::hexString(QStringLiteral("ffffff")));
    m_speImageView = std::make_shared<ImageView>(QRectF(0, 0, w, kPictureHeight));
    m_speImageView->setClipsToBounds(true);
    m_speImageView->setBackgroundColor(UIColor::hexString(QStringLiteral("333333")));
    addSubview(m_speImageView);

    // Lies over the picture's lower edge, ending 10 above it, and is therefore added after the
    // picture.
    m_mediaCountLabel =
        std::make_shared<Label>(QRectF(kMargin, kPictureHeight - 28, w - 2 * kMargin, 18));
    m_mediaCountLabel->setFont(Fonts::named(QStringLiteral("PingFangSC-Regular"), 12));
    m_mediaCountLabel->setTextColor(UIColor::hexString(QStringLiteral("DCDCDC")));
    addSubview(m_mediaCountLabel);

    const double statusBar = Screen::statusBarHeight();
    m_leftBtn = std::make_shared<Button>(QRectF(4, statusBar, 44, 44));
    m_leftBtn->setImage(Resources::image(QStringLiteral("ic_back_special")));
    m_leftBtn->addTarget(ControlEvent::TouchUpInside, [this](Control&) { lelftBtnClick(); });
    addSubview(m_leftBtn);

    // The 56 taken off leaves room for the 44-wide button and a gap of 12: at width 375 the title
    // ends at 304 and the button starts at 316.
    m_speTitleLabel =
        std::make_shared<Label>(QRectF(kMargin, kPictureHeight + 20, w - 2 * kMargin - 56, 28));
    m_speTitleLabel->setFont(Fonts::named(QStringLiteral("PingFangSC-Medium"), 20));
    m_speTitleLabel->setTextColor(UIColor::hexString(QStringLiteral("2a2a2a")));
    addSubview(m_speTitleLabel);

    m_collectSpeBtn =
        std::make_shared<Button>(QRectF(w - kMargin - 44, kPictureHeight + 12, 44, 44));
    m_collectSpeBtn->setImage(Resources::image(QStringLiteral("ic_special_collect")));
    // The second image belongs to the selected state, so setSelected alone switches the look.
    m_collectSpeBtn->setImage(Resources::image(QStringLiteral("ic_special_collect_c")), Selected);
    m_collectSpeBtn->addTarget(ControlEvent::TouchUpInside,
                               [this](Control&) { collectSpeBtnClick(*m_collectSpeBtn); });
    addSubview(m_collectSpeBtn);

    // This height is provisional; setSpeModel replaces it with the measured one.
    m_speContentLabel = std::make_shared<TopLeftLabel>(QRectF(
        kMargin, kContentTop, w - 2 * kMargin, frame.height() - kContentTop - kContentBottom));
    m_speContentLabel->setFont(Fonts::named(QStringLiteral("PingFangSC-Regular"), 14));
    m_speContentLabel->setTextColor(UIColor::hexString(QStringLiteral("767676")));
    // No line limit, so measuring gives the height of the whole description.
    m_speContentLabel->setNumberOfLines(0);
    addSubview(m_speContentLabel);
}

SpecailDetailHeaderView::~SpecailDetailHeaderView() {
    *m_alive = false;
}

void SpecailDetailHeaderView::setSpeModel(model::SpecialModelPtr model) {
    // A null record is stored but leaves the old texts in place, and taps on the favourite button
    // are then ignored.
    m_speModel = std::move(model);
    if (!m_speModel)
        return;
    const model::SpecialModel& m = *m_speModel;
    const double w = frame().width();
    m_speTitleLabel->setText(m.specialTitle);
    m_mediaCountLabel->setText(QStringLiteral("共%1部视频").arg(m.specialMediaCount));
    m_speContentLabel->setText(m.specialDetail);
    const double textWidth = w - 2 * kMargin;
    // An empty description counts as 0 without being measured. Any other is measured at the
    // label's own width, so the lines break as they will be drawn.
    const double fitted = m.specialDetail.isEmpty()
                              ? 0
                              : m_speContentLabel->sizeThatFits(QSizeF(textWidth, 1e6)).height();
    m_speContentLabel->setFrame(QRectF(kMargin, kContentTop, textWidth, fitted));
    m_speImageView->setImageWithURL(QUrl(m.specialPic));
    m_collectSpeBtn->setSelected(m.isCollect);
    // The fixed parts add up to 304, so a description 60 high gives 364. The numbers must agree
    // with kContentTop and kContentBottom, or the label and the frame drift apart.
    setFrame(QRectF(0, 0, w, fitted + 99 + 178 + 27));
}

void SpecailDetailHeaderView::lelftBtnClick() {
    if (m_delegate)
        m_delegate->SpecailDetailHeaderViewLeftBtnClick();
}

void SpecailDetailHeaderView::collectSpeBtnClick(Button& btn) {
    // One request at a time: a removal sent before the add's reply would carry a stale id.
    if (m_collectPending || !m_speModel)
        return;
    // The wanted state goes along with both callbacks, so the answer can be judged without reading
    // the button again.
    const bool wanted = !btn.isSelected();
    btn.setSelected(wanted);
    m_collectPending = true;
    // A reply can arrive after the header is gone, so the callbacks test this flag before touching
    // the view.
    std::weak_ptr<bool> alive = m_alive;
    auto success = [alive, this, wanted](const QJsonObject& reply) {
        if (!alive.lock())
            return;
        const bool ok = model::ReplyValue::isSuccess(reply);
        // The id is read even from a refused reply, but collectDone returns before using it then.
        collectDone(wanted, ok,
                    model::ReplyValue::text(reply.value(QStringLiteral("data")).toObject(),
                                            QStringLiteral("collect_id")));
    };
    auto failed = [alive, this, wanted](const kit::HttpError&) {
        if (alive.lock())
            collectDone(wanted, false, QString());
    };
    // Adding names the topic by its own id, while removing needs the id of the favourite, sent as
    // a list of one.
    if (wanted)
        QZRequestManager::manger().addSpecialCollectWithCotId(m_speModel->specialId, success,
                                                              failed);
    else
        QZRequestManager::manger().deleteSpecialCollectWithCotIds(QJsonArray{m_speModel->collectId},
                                                                  success, failed);
}

void SpecailDetailHeaderView::collectDone(bool wanted, bool ok, const QString& collectId) {
    // Cleared on success and failure alike; otherwise one failed request would block the button
    // for good.
    m_collectPending = false;
    if (!ok) {
        // The button shows what the backend holds, so a refused change is put back.
        m_collectSpeBtn->setSelected(!wanted);
        return;
    }
    // After an add this is the id a following removal sends, so it must be stored before the next
    // tap.
    m_speModel->collectId = collectId;
    Tools::showToast(wanted ? QStringLiteral("专题收藏成功") : QStringLiteral("取消收藏成功"));
}
