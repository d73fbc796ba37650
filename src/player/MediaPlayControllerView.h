// MediaPlayControllerView: the bar under the player outside full screen: a comment box sent with
// the return key, and the favourite, download and share buttons, reported to the owner; a
// download sub-bar (hidden at first) with the button that opens the download list. The bar posts
// comments itself. A user without a bound phone number cannot type: each tap on the box puts a
// new phone-binding sheet on the screen on top instead of the keyboard.
//
// The box is 30 points high at rest and grows with its text up to 83 points (upwards, its
// bottom fixed in the bar); a change that would make it taller keeps the height it has.
//
// Threads: main thread only. Make it with std::make_shared: a comment's reply finds the bar
// through a weak reference.
#pragma once

#include "kit/ui/TextView.h"
#include "kit/ui/View.h"
#include "model/MediaModel.h"

#include <memory>

namespace kit::ui {
class Button;
class PanGestureRecognizer;
} // namespace kit::ui
class MediaPlayerBottomControl;
class QZTextView;

class MediaPlayControllerViewDelegate {
public:
    virtual ~MediaPlayControllerViewDelegate() = default;
    // Nothing in the bar sends this one; an owner with a comment composer may.
    virtual void MediaPlayControllerViewCommentBtnClick() {}
    virtual void MediaPlayControllerViewShareBtnClick() {}
    virtual void MediaPlayControllerViewCollecBtnClick(kit::ui::Button& /*button*/) {}
    virtual void MediaPlayControllerViewDownBtnClick() {}
    virtual void MediaPlayControllerViewCacheListBtnClick() {}
};

class MediaPlayControllerView : public kit::ui::View, private kit::ui::TextViewDelegate {
public:
    static constexpr double kBarHeight = 49;
    static constexpr double kRestHeight = 30;
    static constexpr double kMaxHeight = 83;
    static constexpr int kMaxCommentLength = 170; // UTF-16 code units

    explicit MediaPlayControllerView(const QRectF& frame);
    ~MediaPlayControllerView() override;

    model::MediaModelPtr model() const { return m_model; }
    // Stores the title; a title sets the favourite button's state from its is_collect.
    void setModel(model::MediaModelPtr model);
    // Not owned; the owner clears it before it goes away.
    MediaPlayControllerViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(MediaPlayControllerViewDelegate* delegate) { m_delegate = delegate; }
    bool hiddenDownSubView() const { return m_hiddenDownSubView; }
    void setHiddenDownSubView(bool hidden);
    bool hiddenInputBottomView() const { return m_hiddenInputBottomView; }
    // YES takes away the phone-binding sheet the bar showed last.
    void setHiddenInputBottomView(bool hidden);
    // The sheet the bar showed last, while it exists.
    std::shared_ptr<MediaPlayerBottomControl> bootm() const { return m_bootm.lock(); }

    void shareBtnClick();
    void collrctionBtnClick();
    // Ends editing; shows the download sub-bar to members; then tells the owner.
    void cacheBtnClick();
    void mediaCacheListBtnClick();
    // Ends editing in the key window.
    void tapClick();
    // Checks and posts one comment: an empty one or one longer than 170 UTF-16 code units is
    // refused with a toast; on success the box empties and "addcommentsuccess" is posted.
    void addCommentWithMessage(const QString& text);

    double commentInsertSubViewHeight() const { return m_commentInsertSubViewHeight; }
    kit::ui::Button& collectionBtn() const { return *m_collectionBtn; }
    kit::ui::Button& cacheBtn() const { return *m_cacheBtn; }
    kit::ui::Button& shareBtn() const { return *m_shareBtn; }
    kit::ui::View& commentTextViewSubView() const { return *m_commentTextViewSubView; }
    QZTextView& commentTextView() const { return *m_commentTextView; }
    kit::ui::View& downBtnSubView() const { return *m_downBtnSubView; }
    kit::ui::Button& mediaCacheListBtn() const { return *m_mediaCacheListBtn; }

    void layoutSubviews() override;

private:
    bool textViewShouldBeginEditing(kit::ui::TextView&) override;
    bool shouldChangeTextInRange(kit::ui::TextView&, int location, int length,
                                 const QString& replacement) override;
    void textViewDidChange(kit::ui::TextView&) override;
    // The box's content height for its text: its lines plus the text insets.
    double contentHeight() const;

    model::MediaModelPtr m_model;
    MediaPlayControllerViewDelegate* m_delegate = nullptr;
    bool m_hiddenDownSubView = true;
    bool m_hiddenInputBottomView = false;
    double m_commentInsertSubViewHeight = kRestHeight;
    std::weak_ptr<MediaPlayerBottomControl> m_bootm;
    std::shared_ptr<kit::ui::View> m_topLine;
    std::shared_ptr<kit::ui::View> m_commentTextViewSubView;
    std::shared_ptr<QZTextView> m_commentTextView;
    std::shared_ptr<kit::ui::Button> m_collectionBtn, m_cacheBtn, m_shareBtn;
    std::shared_ptr<kit::ui::View> m_downBtnSubView;
    std::shared_ptr<kit::ui::View> m_downBtnTopLine;
    std::shared_ptr<kit::ui::Button> m_mediaCacheListBtn;
    std::shared_ptr<kit::ui::PanGestureRecognizer> m_pan;
};
