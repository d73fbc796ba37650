// VerSelectCollectionView: the player's full-screen option panel: favourite and cast buttons,
// the sleep timer (end of this episode, 60 minutes, 30 minutes, off), the picture scaling and
// continuous play. The choices are tagged buttons; each writes its value into the title's record
// or the application controller, reports to the delegate and closes the panel 0.1 s later. The
// favourite only reports (the owner changes the favourite); the cast button only reports and
// leaves the panel up.
//
// While a 60- or 30-minute timer counts, its button shows the time left. The panel observes the
// controller's remaining time from creation, again at each showing, and stops when it is taken
// off the screen or when end of episode or off is chosen. The changes arrive on the timer's
// queue; the caption is set on the main queue, and a change meant for an observation that has
// since ended (the panel closed, a choice made, the panel gone) is dropped there.
//
// Threads: main thread only, apart from the observation described above.
#pragma once

#include "model/MediaModel.h"
#include "player/PlayerSidePanel.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

class VazAvaVud;

namespace kit::ui {
class Button;
class Label;
} // namespace kit::ui

class VerOptionDelegate {
public:
    virtual ~VerOptionDelegate() = default;
    // The favourite button, with the title; the panel changes nothing itself.
    virtual void verOptionCollectionBtnClick(kit::ui::Button* /*sender*/,
                                             const model::MediaModelPtr& /*model*/) {}
    // The cast button.
    virtual void verOptionLinkBtnClick() {}
    // A sleep-timer choice, already applied to the controller.
    virtual void verOptionTimeBtnClickWithModel(const model::MediaModelPtr& /*model*/) {}
    // A scaling choice, already written into the record's scalMode.
    virtual void verOptionScalBtnClickWithModel(const model::MediaModelPtr& /*model*/) {}
    // A continuous-play choice, already applied to the controller.
    virtual void verOptionSuccessivePlayWithModel(const model::MediaModelPtr& /*model*/) {}
};

class VerSelectCollectionView : public PlayerSidePanel {
public:
    // Sleep timer.
    static constexpr int kEndOfEpisodeTag = 8011;
    static constexpr int kSixtyMinutesTag = 8012;
    static constexpr int kThirtyMinutesTag = 8013;
    static constexpr int kTimerOffTag = 8014;
    // Scaling (modes 0, 2, 3).
    static constexpr int kScaleNoneTag = 8021;
    static constexpr int kScaleFillAspectTag = 8022;
    static constexpr int kScaleFillTag = 8023;
    // Continuous play.
    static constexpr int kContinueOnTag = 8031;
    static constexpr int kContinueOffTag = 8032;

    // initWithFrame: builds the panel and starts observing the remaining time.
    explicit VerSelectCollectionView(const QRectF& frame);
    ~VerSelectCollectionView() override;

    // Not owned; the owner clears it before it goes away.
    VerOptionDelegate* delegate() const { return m_delegate; }
    void setDelegate(VerOptionDelegate* delegate) { m_delegate = delegate; }
    VazAvaVud& appObj() const { return *m_appObj; }

    model::MediaModelPtr model() const { return m_model; }
    // Stores the title, shows its favourite state and runs initOption.
    void setModel(model::MediaModelPtr model);
    bool isShow() const { return m_isShow; }
    // Stores the flag; true also drops a pending close and observes the remaining time again.
    void setIsShow(bool show);

    std::uint64_t curCloseBtnTag() const { return m_curCloseBtnTag; }
    std::uint64_t curSaceBtnTag() const { return m_curSaceBtnTag; }
    std::uint64_t curContiuneBtnTag() const { return m_curContiuneBtnTag; }

    // Selects the buttons from the record and the controller.
    void initOption();
    void addKvo();
    void removeKvo();

    void collectionBtnClick(kit::ui::Button& sender);
    void linkBtnClick(kit::ui::Button& sender);
    void chooseCloseMediaPlayBtn(kit::ui::Button& sender);
    void saceBtnClick(kit::ui::Button& sender);
    void isContinuePlayBtnClick(kit::ui::Button& sender);

    kit::ui::Button& collectionBtn() const { return *m_collectionBtn; }
    kit::ui::Button& linkBtn() const { return *m_linkBtn; }
    // The tagged button, or nullptr.
    kit::ui::Button* buttonWithTag(int tag) const;

protected:
    void didMoveToSuperview() override;
    void layoutColumn(const QSizeF& size) override;

private:
    // Shared with the observer so that a change delivered on the main queue finds out whether
    // the panel is still there; only touched on the main thread.
    struct Anchor {
        VerSelectCollectionView* panel;
    };
    void closePlayerTimeChanged(std::int64_t seconds);
    // Sets the selection of `tags` so that only `chosen` is selected.
    void selectOnly(std::initializer_list<int> tags, int chosen);
    void toggle(int previousTag, kit::ui::Button& tapped);

    VerOptionDelegate* m_delegate = nullptr;
    VazAvaVud* m_appObj;
    model::MediaModelPtr m_model;
    bool m_isShow = false;
    std::uint64_t m_curCloseBtnTag = 0;
    std::uint64_t m_curSaceBtnTag = 0;
    std::uint64_t m_curContiuneBtnTag = 0;
    std::shared_ptr<Anchor> m_anchor;
    // Bumped by every addKvo and removeKvo: a change carries the number of its observation.
    std::uint64_t m_kvoGeneration = 0;

    std::shared_ptr<kit::ui::Button> m_collectionBtn, m_linkBtn;
    std::shared_ptr<kit::ui::Label> m_timeTitle, m_scaleTitle, m_continueTitle;
    std::vector<std::shared_ptr<kit::ui::Button>> m_timeBtns, m_scaleBtns, m_continueBtns;
};
