// MediaPlayingAdSubview: the one view that shows an in-player advertisement: the pre-roll over the
// player area (a still or animated picture, or a video on its own movie player), the pause
// advertisement in the middle of the paused video, and the small bottom advertisement. The
// record's kind decides which subviews exist and how they are laid out; screenisFull() re-lays
// every subview for full screen or the embedded player.
//
// A pre-roll counts down five seconds on a repeating main-queue timer (the first two ticks come
// together: 6s shows only for an instant), then dismisses itself. Its host can freeze and resume
// the countdown (pauseTimer / resumeTimer); removal stops it and shuts the video player down.
//
// Threads: main thread only. Pictures load through AdPicture (decoded off the main thread).
#pragma once

#include "kit/ui/View.h"
#include "promo/MediaAdModel.h"

#include <cstdint>
#include <memory>

namespace kit {
class MoviePlayer;
class RepeatingTimer;
} // namespace kit
namespace kit::ui {
class Button;
class ImageView;
} // namespace kit::ui

// The host of an advertising view. Every operation is optional: answers() says which ones the
// host implements, and the view sends only those. The difference matters for the dismissal: a
// pre-roll whose host does not answer it stays on screen showing "0".
class MediaPlayingAdSubviewDelegate {
public:
    enum Operation : unsigned {
        LeftBtnClick = 1u << 0,
        Dissmiss = 1u << 1,
        CenterBottomAdViewDissmiss = 1u << 2,
        FullBtnClick = 1u << 3,
        ClickedWithAdUrl = 1u << 4,
        AllOperations = 0x1f,
    };
    virtual ~MediaPlayingAdSubviewDelegate() = default;
    virtual unsigned answers() const { return AllOperations; }

    // The back button of a pre-roll.
    virtual void mediaPlayingAdSubviewLeftBtnClick() {}
    // A pre-roll has removed itself (its countdown ended).
    virtual void mediaPlayingAdSubviewDissmiss() {}
    // A pause (tag 121) or bottom (tag 122) advertisement was closed.
    virtual void mediaPlayingCenterBottomAdViewDissmiss(std::int64_t /*tag*/) {}
    // The full-screen button of a pre-roll.
    virtual void mediaPlayingAdSubViewFullBtnClick() {}
    // The advertisement was tapped: the target (user parameter included) and how it opens.
    virtual void mediaPlayingAdClickedWithAdUrl(const QString& /*url*/, std::int64_t /*urlType*/) {}
};

class MediaPlayingAdSubview : public kit::ui::View {
public:
    static constexpr int kPauseCloseTag = 121;
    static constexpr int kBottomCloseTag = 122;
    // The countdown a pre-roll starts with.
    static constexpr std::uint64_t kPreRollSeconds = 5;

    // The plain initialiser (empty frame): the bottom advertisement, built by setAdModel().
    MediaPlayingAdSubview();
    // initWithFrame:adModel: the frame, the record, built at once (pre-roll and pause
    // advertisement; a pre-roll's countdown starts now).
    static std::shared_ptr<MediaPlayingAdSubview> initWithFrame(const QRectF& frame,
                                                                const MediaAdModel& adModel);
    ~MediaPlayingAdSubview() override;

    const MediaAdModel& adModel() const { return m_adModel; }
    // Keeps the record, then builds the subviews of its kind.
    void setAdModel(const MediaAdModel& adModel);
    std::weak_ptr<MediaPlayingAdSubviewDelegate> delegate() const { return m_delegate; }
    void setDelegate(std::weak_ptr<MediaPlayingAdSubviewDelegate> delegate) {
        m_delegate = std::move(delegate);
    }

    // Lays every subview out anew for full screen or the embedded player.
    void screenisFull(bool full);
    // Hides or shows; the pause advertisement's close button is prepared on every call.
    void setHidden(bool hidden);
    // Detaches, stops the countdown and shuts the video player down. Harmless a second time.
    void removeFromSuperview();

    // ---- countdown ----
    // Starts a countdown of `n` on the main queue, after the current work.
    void initTimer(std::int64_t n);
    void timerUpdate();
    void pauseTimer();
    void resumeTimer();
    void cancelTimer();
    std::uint64_t indexCount() const { return m_indexCount; }
    bool timerIsStart() const { return m_timerIsStart; }
    bool hasTimer() const { return m_timer != nullptr; }

    // ---- actions ----
    void dissmissSubview(kit::ui::Button* sender);
    void clickAd();
    void leftBtnClick();
    void fullBtnClick();

    // ---- subviews (null when the kind has none) ----
    std::shared_ptr<kit::MoviePlayer> player() const { return m_player; }
    kit::ui::ImageView* fullScreenImageView() const { return m_fullScreenImageView.get(); }
    kit::ui::View* fullScreenPlayView() const { return m_fullScreenPlayView.get(); }
    kit::ui::ImageView* centerImageView() const { return m_centerImageView.get(); }
    kit::ui::ImageView* bottomImageView() const { return m_bottomImageView.get(); }
    kit::ui::Button* skipBtn() const { return m_skipBtn.get(); }
    kit::ui::Button* timeBtn() const { return m_timeBtn.get(); }
    kit::ui::Button* leftBtn() const { return m_leftBtn.get(); }
    kit::ui::Button* fullBtn() const { return m_fullBtn.get(); }

    void layoutSubviews() override;

private:
    enum class Layout { Build, Embedded, Full };
    bool isPreRoll() const;
    void initUI();
    void initGesture();
    void initPlayer();
    void loadPicture(kit::ui::ImageView& view, const QImage& placeholder);
    void endCountdown();
    std::shared_ptr<MediaPlayingAdSubviewDelegate> answering(unsigned operation) const;

    MediaAdModel m_adModel;
    bool m_built = false;
    // The last screenisFull() (Build before the first); kinds 2 and 3 build by isScreenFull.
    Layout m_layout = Layout::Build;
    bool m_buildFull = false;
    std::weak_ptr<MediaPlayingAdSubviewDelegate> m_delegate;
    std::shared_ptr<kit::MoviePlayer> m_player;
    std::shared_ptr<kit::RepeatingTimer> m_timer;
    std::uint64_t m_indexCount = 0;
    bool m_timerIsStart = false;
    bool m_ended = false;
    std::shared_ptr<kit::ui::ImageView> m_fullScreenImageView, m_centerImageView, m_bottomImageView;
    std::shared_ptr<kit::ui::View> m_fullScreenPlayView;
    std::shared_ptr<kit::ui::Button> m_skipBtn, m_timeBtn, m_leftBtn, m_fullBtn;
};
