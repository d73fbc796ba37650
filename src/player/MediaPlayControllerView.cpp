// MediaPlayControllerView: see MediaPlayControllerView.h.
#include "player/MediaPlayControllerView.h"

#include "app/AppNotifications.h"
#include "app/VazAvaVud.h"
#include "kit/core/NotificationCenter.h"
#include "kit/ui/Button.h"
#include "kit/ui/Fonts.h"
#include "kit/ui/Keyboard.h"
#include "kit/ui/PanGestureRecognizer.h"
#include "kit/ui/Resources.h"
#include "kit/ui/Screen.h"
#include "kit/ui/TextLayout.h"
#include "kit/ui/ViewController.h"
#include "model/ReplyValue.h"
#include "model/UserModel.h"
#include "net/QZRequestManager.h"
#include "user/MediaPlayerBottomControl.h"
#include "util/QZTextView.h"
#include "util/Tools.h"
#include "util/UIColor.h"

#include <QJsonObject>

namespace {

// Runs the bar with the comment box, the collect, cache and share buttons, and a sub-bar that
// covers them. Button taps go out through m_delegate. Typing comes in through the text view's
// delegate methods: textViewShouldBeginEditing decides whether editing may start,
// textViewDidChange grows the box, and shouldChangeTextInRange treats the return key as send and
// calls addCommentWithMessage. The box height travels in m_commentInsertSubViewHeight, which takes
// effect when layoutSubviews next runs.
constexpr double kSide = 12;
constexpr double kButtonSize = 40;
constexpr double kBoxBottom = 9.5; // the box's bottom edge above the bar's bottom
constexpr double kFontSize = 13;
// Shared by the text view and contentHeight; if the two used different insets, the measured height
// would not fit the text.
const kit::ui::EdgeInsets kTextInsets{5, 4, 5, 4};

std::shared_ptr<kit::ui::Button> iconButton(const QString& image) {
    auto button = std::make_shared<kit::ui::Button>();
    button->setImage(kit::ui::Resources::image(image));
    return button;
}

} // namespace

MediaPlayControllerView::MediaPlayControllerView(const QRectF& frame) : kit::ui::View(frame) {
    setBackgroundColor(Qt::white);
    m_topLine = std::make_shared<kit::ui::View>();
    m_topLine->setBackgroundColor(UIColor::hexString(QStringLiteral("e5e5e5")));
    addSubview(m_topLine);

    m_commentTextViewSubView = std::make_shared<kit::ui::View>();
    m_commentTextViewSubView->setBackgroundColor(UIColor::hexString(QStringLiteral("eeeeee")));
    m_commentTextViewSubView->setCornerRadius(15);
    m_commentTextViewSubView->setClipsToBounds(true);
    addSubview(m_commentTextViewSubView);

    m_commentTextView = std::make_shared<QZTextView>();
    m_commentTextView->setBackgroundColor(QColor());
    m_commentTextView->setFont(kit::ui::Fonts::system(kFontSize));
    m_commentTextView->setTextColor(UIColor::hexString(QStringLiteral("333333")));
    m_commentTextView->setTextContainerInset(kTextInsets);
    // The text view calls back into this object, so the destructor has to clear the delegate.
    m_commentTextView->setDelegate(this);
    m_commentTextView->setPlaceholder(QStringLiteral(" 发表您的评论"));
    m_commentTextView->setPlaceholderColor(UIColor::hexString(QStringLiteral("888888")));
    m_commentTextViewSubView->addSubview(m_commentTextView);

    m_collectionBtn = iconButton(QStringLiteral("ic_play_collect"));
    m_collectionBtn->setImage(kit::ui::Resources::image(QStringLiteral("ic_play_collect_selected")),
                              kit::ui::Selected);
    m_collectionBtn->addTarget(kit::ui::ControlEvent::TouchUpInside,
                               [this](kit::ui::Control&) { collrctionBtnClick(); });
    m_cacheBtn = iconButton(QStringLiteral("ic_play_download"));
    m_cacheBtn->addTarget(kit::ui::ControlEvent::TouchUpInside,
                          [this](kit::ui::Control&) { cacheBtnClick(); });
    m_shareBtn = iconButton(QStringLiteral("ic_play_share"));
    m_shareBtn->addTarget(kit::ui::ControlEvent::TouchUpInside,
                          [this](kit::ui::Control&) { shareBtnClick(); });
    for (const auto& button : {m_collectionBtn, m_cacheBtn, m_shareBtn})
        addSubview(button);

    // Added after the box and the buttons so that it lies over them when shown. It starts hidden;
    // cacheBtnClick reveals it.
    m_downBtnSubView = std::make_shared<kit::ui::View>();
    m_downBtnSubView->setBackgroundColor(Qt::white);
    m_downBtnSubView->setHidden(true);
    addSubview(m_downBtnSubView);
    m_downBtnTopLine = std::make_shared<kit::ui::View>();
    m_downBtnTopLine->setBackgroundColor(UIColor::hexString(QStringLiteral("e5e5e5")));
    m_downBtnSubView->addSubview(m_downBtnTopLine);
    m_mediaCacheListBtn = std::make_shared<kit::ui::Button>();
    m_mediaCacheListBtn->setTitle(QStringLiteral("查看缓存列表"));
    m_mediaCacheListBtn->setTitleColor(UIColor::hexString(QStringLiteral("333333")));
    m_mediaCacheListBtn->setFont(kit::ui::Fonts::named(QStringLiteral("PingFangSC-Medium"), 15));
    m_mediaCacheListBtn->addTarget(kit::ui::ControlEvent::TouchUpInside,
                                   [this](kit::ui::Control&) { mediaCacheListBtnClick(); });
    m_downBtnSubView->addSubview(m_mediaCacheListBtn);

    // Dragging on the bar puts the keyboard away.
    m_pan = std::make_shared<kit::ui::PanGestureRecognizer>(
        [this](kit::ui::GestureRecognizer&) { tapClick(); });
    addGestureRecognizer(m_pan);
}

MediaPlayControllerView::~MediaPlayControllerView() {
    // The recognizer's handler captures `this`, and both it and the text view are held by shared
    // pointers that others may also hold. Cutting both links keeps a late event from reaching a
    // destroyed bar.
    removeGestureRecognizer(m_pan.get());
    m_commentTextView->setDelegate(nullptr);
}

void MediaPlayControllerView::setModel(model::MediaModelPtr model) {
    m_model = std::move(model);
    // A null model leaves the collect button in its last state.
    if (m_model)
        m_collectionBtn->setSelected(m_model->is_collect);
}

void MediaPlayControllerView::setHiddenDownSubView(bool hidden) {
    m_hiddenDownSubView = hidden;
    m_downBtnSubView->setHidden(hidden);
}

void MediaPlayControllerView::setHiddenInputBottomView(bool hidden) {
    m_hiddenInputBottomView = hidden;
    // Only hiding has an effect beyond the flag: it closes the sheet that
    // textViewShouldBeginEditing opened. Passing false does not open one.
    if (!hidden)
        return;
    // The pointer is weak, so a sheet that is already gone is skipped.
    if (auto sheet = m_bootm.lock())
        sheet->closeBtnClick();
}

void MediaPlayControllerView::shareBtnClick() {
    // The delegate may drop the last reference to this bar during the call; `keep` holds it until
    // the method returns. The other handlers that call out do the same.
    auto keep = sharedFromThis();
    if (m_delegate)
        m_delegate->MediaPlayControllerViewShareBtnClick();
}

void MediaPlayControllerView::collrctionBtnClick() {
    auto keep = sharedFromThis();
    // The button is handed over with its selected state untouched; switching it is left to the
    // delegate or to the next setModel.
    if (m_delegate)
        m_delegate->MediaPlayControllerViewCollecBtnClick(*m_collectionBtn);
}

void MediaPlayControllerView::cacheBtnClick() {
    auto keep = sharedFromThis();
    kit::ui::Keyboard::endEditing();
    // Only a VIP user gets the sub-bar, but the delegate hears of the tap either way. The sub-bar
    // is shown first, so a delegate that hides it during the call has the last word.
    if (auto user = VazAvaVud::defaultObj().userModel(); user && user->isVip())
        setHiddenDownSubView(false);
    if (m_delegate)
        m_delegate->MediaPlayControllerViewDownBtnClick();
}

void MediaPlayControllerView::mediaCacheListBtnClick() {
    auto keep = sharedFromThis();
    if (m_delegate)
        m_delegate->MediaPlayControllerViewCacheListBtnClick();
}

void MediaPlayControllerView::tapClick() {
    kit::ui::Keyboard::endEditing();
}

bool MediaPlayControllerView::textViewShouldBeginEditing(kit::ui::TextView&) {
    auto user = VazAvaVud::defaultObj().userModel();
    // Editing needs a user with a non-empty tel. Anyone else gets the sheet over the current
    // controller's view, and the false below keeps the keyboard away.
    if (user && !user->tel().isEmpty())
        return true;
    auto sheet = MediaPlayerBottomControl::make(kit::ui::Screen::mainBounds());
    // Kept weakly, so the view it is added to decides how long the sheet lives. With no current
    // controller it is not shown at all.
    m_bootm = sheet;
    if (kit::ui::ViewController* top = VazAvaVud::defaultObj().getCurrentVC())
        top->view()->addSubview(sheet);
    return false;
}

bool MediaPlayControllerView::shouldChangeTextInRange(kit::ui::TextView& textView, int, int,
                                                      const QString& replacement) {
    // The whole replacement must be a single line break, as the return key gives; pasted text with
    // line breaks among other characters is inserted as usual.
    if (replacement != QStringLiteral("\n"))
        return true;
    auto keep = sharedFromThis();
    addCommentWithMessage(textView.text());
    // The box shrinks without waiting for the reply. The text itself stays until a successful
    // reply clears it, so a refused or failed comment can be sent again.
    m_commentInsertSubViewHeight = kRestHeight;
    setNeedsLayout();
    kit::ui::Keyboard::endEditing();
    // Keeps the line break that triggered sending out of the text.
    return false;
}

double MediaPlayControllerView::contentHeight() const {
    const QString text = m_commentTextView->text();
    kit::ui::TextLayout layout;
    // An empty box still holds one line.
    layout.set(kit::ui::AttributedText{text.isEmpty() ? QStringLiteral(" ") : text},
               m_commentTextView->font(), Qt::black, Qt::AlignLeft, 0);
    // Uses the width from the last layout pass, less the insets, to wrap as the box does. Two
    // lines measuring 36 together give 36 + 5 + 5 = 46.
    const double width =
        std::max(0.0, m_commentTextView->bounds().width() - kTextInsets.left - kTextInsets.right);
    return layout.sizeFor(width).height() + kTextInsets.top + kTextInsets.bottom;
}

void MediaPlayControllerView::textViewDidChange(kit::ui::TextView&) {
    const double height = contentHeight();
    // A height outside this range leaves the box as it is, so beyond kMaxHeight it stops growing.
    // Sending is what brings it back to kRestHeight.
    if (height > kRestHeight && height <= kMaxHeight) {
        m_commentInsertSubViewHeight = height;
        setNeedsLayout();
    }
}

void MediaPlayControllerView::addCommentWithMessage(const QString& text) {
    if (text.isEmpty()) {
        Tools::showToast(QStringLiteral("您还没有写任何意见哦，请填写后再提交！"));
        return;
    }
    // QString counts UTF-16 units, so many emoji count as two. A text of exactly kMaxCommentLength
    // still passes.
    if (text.size() > kMaxCommentLength) {
        Tools::showToast(QStringLiteral("您的评论很长，请保持在170字以内"));
        return;
    }
    const QJsonObject fields{{"vod_id", m_model ? m_model->vod_id : QString()},
                             {"vod_comment", text}};
    // The reply can arrive after the bar is gone. The weak pointer then skips only the clearing of
    // the box; the toast and the notification still go out.
    std::weak_ptr<kit::ui::View> weak = weak_from_this();
    QZRequestManager::manger().addCommentWithDataDic(
        fields,
        [weak](const QJsonObject& reply) {
            // Another code: the API client has shown the reply's message.
            if (!model::ReplyValue::isSuccess(reply))
                return;
            Tools::showToast(QStringLiteral("您的评论添加成功"));
            // The cast holds because the weak pointer was taken from this very object, typed as
            // its base class.
            if (auto self = weak.lock())
                static_cast<MediaPlayControllerView&>(*self).m_commentTextView->setText(QString());
            kit::NotificationCenter::defaultCenter().post(AppNotification::addcommentsuccess);
        },
        [](const kit::HttpError&) {});
}

void MediaPlayControllerView::layoutSubviews() {
    kit::ui::View::layoutSubviews();
    const QSizeF size = bounds().size();
    const double width = size.width();
    m_topLine->setFrame(QRectF(0, 0, width, 0.5));
    // Three buttons of 40 and a margin of 4: at a width of 375 they start at 251, which leaves the
    // box 251 - 4 - 12 = 235 wide.
    const double buttonsLeft = width - 4 - 3 * kButtonSize;
    const double buttonTop = (kBarHeight - kButtonSize) / 2;
    m_collectionBtn->setFrame(QRectF(buttonsLeft, buttonTop, kButtonSize, kButtonSize));
    m_cacheBtn->setFrame(QRectF(buttonsLeft + kButtonSize, buttonTop, kButtonSize, kButtonSize));
    m_shareBtn->setFrame(
        QRectF(buttonsLeft + 2 * kButtonSize, buttonTop, kButtonSize, kButtonSize));
    // The box keeps its bottom edge and grows upwards over what lies above the bar.
    const double boxWidth = std::max(0.0, buttonsLeft - 4 - kSide);
    const double boxHeight = m_commentInsertSubViewHeight;
    // The top is worked out from the fixed bottom edge, so it turns negative once the box is
    // taller than kBarHeight - kBoxBottom.
    m_commentTextViewSubView->setFrame(
        QRectF(kSide, kBarHeight - kBoxBottom - boxHeight, boxWidth, boxHeight));
    m_commentTextView->setFrame(QRectF(8, 0, std::max(0.0, boxWidth - 16), boxHeight));
    // The sub-bar covers the box too when the box has grown above the bar.
    const double subTop = std::min(0.0, m_commentTextViewSubView->frame().top());
    // With the box's top at -20 the sub-bar starts at -20 and is 20 taller, so its bottom still
    // meets the bar's.
    m_downBtnSubView->setFrame(QRectF(0, subTop, width, size.height() - subTop));
    m_downBtnTopLine->setFrame(QRectF(0, 0, width, 0.5));
    // Moving the button down by -subTop cancels the sub-bar's rise and keeps it in place on the
    // bar. The height is capped at kBarHeight, so in a taller view the title stays level with the
    // buttons it covers.
    m_mediaCacheListBtn->setFrame(QRectF(0, -subTop, width, std::min(size.height(), kBarHeight)));
}
