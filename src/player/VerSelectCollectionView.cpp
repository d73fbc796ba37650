// VerSelectCollectionView: see VerSelectCollectionView.h.
#include "player/VerSelectCollectionView.h"

#include "app/VazAvaVud.h"
#include "kit/core/DispatchQueue.h"
#include "kit/ui/Button.h"
#include "kit/ui/Fonts.h"
#include "kit/ui/Label.h"
#include "kit/ui/Resources.h"
#include "util/Tools.h"
#include "util/UIColor.h"

using kit::ui::Button;

namespace {

// Runs the player's options column: collecting, casting, a closing timer, picture scaling and
// continuous play. The model and the shared app object hold the actual settings, and initOption
// derives the highlighted buttons from them. A choice in one of the three option groups writes its
// setting, refreshes the buttons, tells the delegate and schedules the close. While the panel
// observes the app's remaining time, changes hop to the main queue and replace the title of the
// current time button. A generation counter and a weakly held anchor discard changes that arrive
// after observing has stopped or the panel is gone.
const QString kSixtyCaption = QStringLiteral("60分钟");
const QString kThirtyCaption = QStringLiteral("30分钟");

std::shared_ptr<Button> choiceButton(const QString& title, int tag) {
    auto b = std::make_shared<Button>();
    // The tag is how the rest of the class finds the button, so it has to be unique across all
    // three option groups.
    b->setTag(tag);
    b->setTitle(title);
    b->setTitleColor(Qt::white);
    b->setTitleColor(UIColor::hexString(QStringLiteral("ffad43")), kit::ui::Selected);
    b->setFont(kit::ui::Fonts::named(QStringLiteral("PingFangSC-Regular"), 14));
    return b;
}

std::shared_ptr<kit::ui::Label> sectionTitle(const QString& text) {
    auto l = std::make_shared<kit::ui::Label>();
    l->setText(text);
    l->setTextColor(UIColor::hexString(QStringLiteral("999999")));
    l->setFont(kit::ui::Fonts::named(QStringLiteral("PingFangSC-Regular"), 13));
    return l;
}

std::shared_ptr<Button> iconButton(const QString& image, const QString& selectedImage,
                                   const QString& title) {
    auto b = std::make_shared<Button>();
    b->setImage(kit::ui::Resources::image(image));
    // An empty name leaves the selected state without an image of its own, as for the cast button,
    // which is never given one.
    if (!selectedImage.isEmpty())
        b->setImage(kit::ui::Resources::image(selectedImage), kit::ui::Selected);
    b->setTitle(title);
    b->setTitleColor(Qt::white);
    b->setFont(kit::ui::Fonts::named(QStringLiteral("PingFangSC-Regular"), 13));
    b->setTitleEdgeInsets({0, 6, 0, 0});
    return b;
}

} // namespace

// The anchor is created before the body runs because addKvo, the last step, hands out weak
// references to it. It carries a plain pointer back to the panel, so a callback can test whether
// the panel still exists without owning it.
VerSelectCollectionView::VerSelectCollectionView(const QRectF& frame)
    : PlayerSidePanel(frame), m_appObj(&VazAvaVud::defaultObj()),
      m_anchor(std::make_shared<Anchor>(Anchor{this})) {
    m_collectionBtn =
        iconButton(QStringLiteral("player_option_collect"),
                   QStringLiteral("player_option_collect_selected"), QStringLiteral("收藏"));
    m_collectionBtn->setTitle(QStringLiteral("已收藏"), kit::ui::Selected);
    m_collectionBtn->setTitleColor(UIColor::hexString(QStringLiteral("ffad43")), kit::ui::Selected);
    m_collectionBtn->addTarget(kit::ui::ControlEvent::TouchUpInside,
                               [this](kit::ui::Control&) { collectionBtnClick(*m_collectionBtn); });
    m_linkBtn = iconButton(QStringLiteral("player_btn_cast"), {}, QStringLiteral("投屏"));
    m_linkBtn->addTarget(kit::ui::ControlEvent::TouchUpInside,
                         [this](kit::ui::Control&) { linkBtnClick(*m_linkBtn); });
    rightSubview().addSubview(m_collectionBtn);
    rightSubview().addSubview(m_linkBtn);

    m_timeTitle = sectionTitle(QStringLiteral("定时关闭"));
    m_scaleTitle = sectionTitle(QStringLiteral("画面尺寸"));
    m_continueTitle = sectionTitle(QStringLiteral("连续播放"));
    for (const auto& l : {m_timeTitle, m_scaleTitle, m_continueTitle})
        rightSubview().addSubview(l);

    auto add = [this](std::vector<std::shared_ptr<Button>>& group, const QString& title, int tag,
                      void (VerSelectCollectionView::*handler)(Button&)) {
        auto b = choiceButton(title, tag);
        // The handler captures a plain pointer, since a shared one would make the button own
        // itself through its own handler and never be freed.
        Button* raw = b.get();
        b->addTarget(kit::ui::ControlEvent::TouchUpInside,
                     [this, raw, handler](kit::ui::Control&) { (this->*handler)(*raw); });
        group.push_back(b);
        rightSubview().addSubview(b);
    };
    // The order of these calls is the order from left to right in each row.
    add(m_timeBtns, QStringLiteral("播完当前"), kEndOfEpisodeTag,
        &VerSelectCollectionView::chooseCloseMediaPlayBtn);
    add(m_timeBtns, kSixtyCaption, kSixtyMinutesTag,
        &VerSelectCollectionView::chooseCloseMediaPlayBtn);
    add(m_timeBtns, kThirtyCaption, kThirtyMinutesTag,
        &VerSelectCollectionView::chooseCloseMediaPlayBtn);
    add(m_timeBtns, QStringLiteral("不开启"), kTimerOffTag,
        &VerSelectCollectionView::chooseCloseMediaPlayBtn);
    add(m_scaleBtns, QStringLiteral("默认"), kScaleNoneTag, &VerSelectCollectionView::saceBtnClick);
    add(m_scaleBtns, QStringLiteral("铺满"), kScaleFillAspectTag,
        &VerSelectCollectionView::saceBtnClick);
    add(m_scaleBtns, QStringLiteral("拉伸"), kScaleFillTag, &VerSelectCollectionView::saceBtnClick);
    add(m_continueBtns, QStringLiteral("开启"), kContinueOnTag,
        &VerSelectCollectionView::isContinuePlayBtnClick);
    add(m_continueBtns, QStringLiteral("关闭"), kContinueOffTag,
        &VerSelectCollectionView::isContinuePlayBtnClick);
    addKvo();
}

VerSelectCollectionView::~VerSelectCollectionView() {
    m_anchor.reset(); // changes already on the main queue find no panel
    m_appObj->hasClosePlayerTimeProperty().removeObserver(this);
}

// Searches the three option groups only, not the collect and cast buttons. The result is null for
// a tag that no button has, which callers with a remembered tag must allow for.
Button* VerSelectCollectionView::buttonWithTag(int tag) const {
    for (const auto* group : {&m_timeBtns, &m_scaleBtns, &m_continueBtns})
        for (const auto& b : *group)
            if (b->tag() == tag)
                return b.get();
    return nullptr;
}

void VerSelectCollectionView::layoutColumn(const QSizeF& size) {
    const double side = 20;
    const double width = size.width() - 2 * side;
    // The content is centred vertically in the column: a landscape phone is 375 points high.
    const double contentHeight = 300;
    // With a height of 375 the content starts at 37.5; below 332 the minimum of 16 applies. The
    // icon row takes 64 and each option row 26 + 52 = 78, in total 298, which is what the 300
    // above allows for.
    double y = std::max(16.0, (size.height() - contentHeight) / 2);
    m_collectionBtn->setFrame(QRectF(side, y, 110, 40));
    m_linkBtn->setFrame(QRectF(side + 130, y, 110, 40));
    y += 64;
    // Each call moves the shared y on, so the calls below must run from top to bottom.
    auto row = [&](kit::ui::Label& title, const std::vector<std::shared_ptr<Button>>& group) {
        title.setFrame(QRectF(side, y, width, 18));
        y += 26;
        // The width is always split into four, so rows with two or three buttons line up with the
        // time row. A column of 330 leaves 290 inside the margins, or 72.5 for each button.
        const double w = width / 4;
        for (std::size_t i = 0; i < group.size(); ++i)
            group[i]->setFrame(QRectF(side + double(i) * w, y, w, 36));
        y += 52;
    };
    row(*m_timeTitle, m_timeBtns);
    row(*m_scaleTitle, m_scaleBtns);
    row(*m_continueTitle, m_continueBtns);
}

// ---- showing ----

void VerSelectCollectionView::setModel(model::MediaModelPtr model) {
    m_model = std::move(model);
    // The highlight follows the model's flag, and a missing model counts as not collected.
    m_collectionBtn->setSelected(m_model && m_model->is_collect);
    initOption();
}

void VerSelectCollectionView::setIsShow(bool show) {
    m_isShow = show;
    if (show) {
        cancelPendingClose();
        // Removal from the superview ended the observation, so a panel that is kept and shown
        // again has to register anew.
        addKvo();
    }
}

void VerSelectCollectionView::didMoveToSuperview() {
    PlayerSidePanel::didMoveToSuperview();
    // A hidden panel needs no countdown. Showing it again goes through setIsShow, which restores
    // the observation.
    if (!superview())
        removeKvo();
}

void VerSelectCollectionView::selectOnly(std::initializer_list<int> tags, int chosen) {
    for (int tag : tags)
        if (Button* b = buttonWithTag(tag))
            b->setSelected(tag == chosen);
}

// Sets every option group from the stored settings and records the chosen tags. It may be called
// at any time and overrides whatever highlights a tap has left.
void VerSelectCollectionView::initOption() {
    const std::int64_t scalMode = m_model ? m_model->scalMode : 0;
    // Only 2 and 3 select a special scaling; other values, and a missing model, fall back to the
    // default button.
    const int scale = scalMode == 2   ? kScaleFillAspectTag
                      : scalMode == 3 ? kScaleFillTag
                                      : kScaleNoneTag;
    selectOnly({kScaleNoneTag, kScaleFillAspectTag, kScaleFillTag}, scale);
    m_curSaceBtnTag = std::uint64_t(scale);

    const std::int64_t timeOption = m_appObj->timeOption();
    // Values other than 0, 2 and 3 select the end-of-episode button, not only the value 1.
    const int time = timeOption == 2   ? kSixtyMinutesTag
                     : timeOption == 3 ? kThirtyMinutesTag
                     : timeOption == 0 ? kTimerOffTag
                                       : kEndOfEpisodeTag;
    // Without a running countdown choice, both minute buttons get their fixed captions back, since
    // one of them may still show a remaining time. For 2 and 3 the titles are left alone so that
    // the countdown stays visible.
    if (timeOption == 1 || timeOption == 0) {
        buttonWithTag(kSixtyMinutesTag)->setTitle(kSixtyCaption);
        buttonWithTag(kThirtyMinutesTag)->setTitle(kThirtyCaption);
    }
    selectOnly({kEndOfEpisodeTag, kSixtyMinutesTag, kThirtyMinutesTag, kTimerOffTag}, time);
    m_curCloseBtnTag = std::uint64_t(time);

    const int cont = m_appObj->autoPlayNextMedia() ? kContinueOnTag : kContinueOffTag;
    selectOnly({kContinueOnTag, kContinueOffTag}, cont);
    m_curContiuneBtnTag = std::uint64_t(cont);
}

// ---- the remaining time ----

void VerSelectCollectionView::addKvo() {
    // Dropping the old registration first keeps the panel registered once, however often this is
    // called.
    removeKvo();
    const std::uint64_t generation = ++m_kvoGeneration;
    std::weak_ptr<Anchor> anchor = m_anchor;
    // Called on the thread that changed the value (the timer's queue): only the hop happens
    // there; the panel is read on the main queue.
    m_appObj->hasClosePlayerTimeProperty().observe(
        this, [anchor, generation](const std::int64_t& seconds) {
            kit::onMain([anchor, generation, seconds] {
                // The lock fails once the destructor has reset the anchor, and the number differs
                // once observing has stopped or restarted. Either way the late value is dropped
                // before the panel is used.
                auto a = anchor.lock();
                if (!a || a->panel->m_kvoGeneration != generation)
                    return;
                a->panel->closePlayerTimeChanged(seconds);
            });
        });
}

void VerSelectCollectionView::removeKvo() {
    // Removing the observer cannot call back changes already waiting on the main queue; moving the
    // number on makes them stale.
    ++m_kvoGeneration;
    // Removing an owner that is not registered is harmless.
    m_appObj->hasClosePlayerTimeProperty().removeObserver(this);
}

void VerSelectCollectionView::closePlayerTimeChanged(std::int64_t seconds) {
    // Zero means that no time option has been recorded yet, so there is no button to write on.
    if (m_curCloseBtnTag == 0)
        return;
    if (Button* b = buttonWithTag(int(m_curCloseBtnTag)))
        b->setTitle(Tools::timeformatFromSeconds(seconds));
}

// ---- choices ----

void VerSelectCollectionView::toggle(int previousTag, Button& tapped) {
    // Flips both buttons, which moves the highlight from one to the other. If the current button
    // is tapped again, it is flipped twice and ends as it was.
    if (Button* previous = buttonWithTag(previousTag))
        previous->setSelected(!previous->isSelected());
    tapped.setSelected(!tapped.isSelected());
}

void VerSelectCollectionView::chooseCloseMediaPlayBtn(Button& sender) {
    const int tag = sender.tag();
    toggle(int(m_curCloseBtnTag), sender);
    // Recorded before the timer starts, so that the countdown is written on the newly chosen
    // button and not on the old one.
    m_curCloseBtnTag = std::uint64_t(tag);
    VazAvaVud& app = *m_appObj;
    // The old option is read before it is overwritten, to give its button the fixed caption back.
    // This is needed for a change from 60 to 30 minutes: initOption restores captions only for
    // options 0 and 1, so the 60-minute button would keep its last countdown.
    const std::int64_t was = app.timeOption();
    if (was == 2)
        buttonWithTag(kSixtyMinutesTag)->setTitle(kSixtyCaption);
    else if (was == 3)
        buttonWithTag(kThirtyMinutesTag)->setTitle(kThirtyCaption);
    switch (tag) {
    case kEndOfEpisodeTag:
    case kTimerOffTag:
        // Observing ends before the timer is stopped, so a change caused by stopping it is not
        // written on a button.
        removeKvo();
        app.setTimeOption(tag == kEndOfEpisodeTag ? 1 : 0);
        app.stopClosePlayTimer();
        break;
    case kSixtyMinutesTag:
    case kThirtyMinutesTag:
        // Observing starts before the timer, so its first change is already seen.
        addKvo();
        app.setTimeOption(tag == kSixtyMinutesTag ? 2 : 3);
        // The time is in seconds: 60 × 60 = 3600 or 30 × 60 = 1800.
        app.startClosePlayTimerWithTime(tag == kSixtyMinutesTag ? 3600 : 1800);
        break;
    default:
        break;
    }
    initOption();
    // Keeps the panel alive if the delegate releases it during the call, because closeAfterChoice
    // still runs on it.
    auto keep = sharedFromThis();
    if (m_delegate)
        m_delegate->verOptionTimeBtnClickWithModel(m_model);
    closeAfterChoice();
}

void VerSelectCollectionView::saceBtnClick(Button& sender) {
    const int tag = sender.tag();
    toggle(int(m_curSaceBtnTag), sender);
    m_curSaceBtnTag = std::uint64_t(tag);
    // The mode is written into the shared model before the delegate is called, so the delegate
    // reads the new value from it. Without a model nothing is stored, and initOption puts the
    // highlight back on the default button.
    if (m_model) {
        if (tag == kScaleNoneTag)
            m_model->scalMode = 0;
        else if (tag == kScaleFillAspectTag)
            m_model->scalMode = 2;
        else if (tag == kScaleFillTag)
            m_model->scalMode = 3;
    }
    initOption();
    auto keep = sharedFromThis();
    if (m_delegate)
        m_delegate->verOptionScalBtnClickWithModel(m_model);
    closeAfterChoice();
}

void VerSelectCollectionView::isContinuePlayBtnClick(Button& sender) {
    const int tag = sender.tag();
    toggle(int(m_curContiuneBtnTag), sender);
    m_curContiuneBtnTag = std::uint64_t(tag);
    // This choice is kept in the app object and not in the model, so it also holds after another
    // model is set.
    if (tag == kContinueOnTag)
        m_appObj->setAutoPlayNextMedia(true);
    else if (tag == kContinueOffTag)
        m_appObj->setAutoPlayNextMedia(false);
    // Reads the setting back, so the highlight shows what was stored and not just what was tapped.
    initOption();
    auto keep = sharedFromThis();
    if (m_delegate)
        m_delegate->verOptionSuccessivePlayWithModel(m_model);
    closeAfterChoice();
}

void VerSelectCollectionView::collectionBtnClick(Button& sender) {
    // The highlight is not changed here: the delegate receives the button along with the model,
    // and setModel sets the highlight from the model's flag. The reference held here covers a
    // delegate that releases the panel.
    auto keep = sharedFromThis();
    if (m_delegate)
        m_delegate->verOptionCollectionBtnClick(&sender, m_model);
    closeAfterChoice();
}

void VerSelectCollectionView::linkBtnClick(Button&) {
    // The panel stays: the owner takes it away when it opens the device list.
    if (m_delegate)
        m_delegate->verOptionLinkBtnClick();
}
