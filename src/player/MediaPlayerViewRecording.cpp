// The player view's captures: holding the GIF button records the playing stream into
// Library/record.mp4 under the countdown overlay, and the end of the recording (the release after
// 3 seconds or the overlay's 10-second limit, once per recording) turns it into record.gif for
// the preview; the picture button shows the frame on screen in the same preview. Both pause
// playback until the preview is closed.
#include "player/MediaPlayerView.h"

#include "kit/core/AppPaths.h"
#include "kit/core/DispatchQueue.h"
#include "kit/core/Timer.h"
#include "kit/media/MoviePlayer.h"
#include "kit/ui/Button.h"
#include "kit/ui/Screen.h"
#include "player/CustRecordTimerView.h"
#include "player/MakeGifs.h"
#include "promo/VerGifBrowerView.h"
#include "util/Tools.h"
#include "util/UIView.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
constexpr unsigned kGifSampleIntervalMs = 25;
constexpr double kShortestSeconds = 3;

QString recordVideoPath() {
    return QDir(kit::AppPaths::library()).filePath(QStringLiteral("record.mp4"));
}
QString recordGifPath() {
    return QDir(kit::AppPaths::library()).filePath(QStringLiteral("%1.gif").arg("record"));
}
} // namespace

void MediaPlayerView::wireCaptureButtons() {
    using kit::ui::ControlEvent;
    m_gifBtn->addTarget(ControlEvent::TouchDown,
                        [this](kit::ui::Control&) { takeGifBtnTouchDownClick(m_gifBtn.get()); });
    // A touch that ends outside the button or is cancelled ends the press too: otherwise
    // isRecording would stay set and the next press would start nothing.
    m_gifBtn->addTarget(
        ControlEvent::TouchUpInside | ControlEvent::TouchUpOutside | ControlEvent::TouchCancel,
        [this](kit::ui::Control&) { takeGifBtnTouchUpInsideClick(m_gifBtn.get()); });
    m_pictureBtn->addTarget(ControlEvent::TouchUpInside,
                            [this](kit::ui::Control&) { takeImageBtnClick(m_pictureBtn.get()); });
}

CustRecordTimerView* MediaPlayerView::recordView() {
    if (!m_recordView) {
        const QPointF centre = bounds().center();
        m_recordView =
            View::make<CustRecordTimerView>(QRectF(centre.x() - 100, centre.y() - 75, 200, 150));
        m_recordView->setDelegate(std::weak_ptr<CustRecordTimerDelegate>(
            std::static_pointer_cast<MediaPlayerView>(sharedFromThis())));
    }
    return m_recordView.get();
}

VerGifBrowerView* MediaPlayerView::verGifBrowerView() {
    if (!m_verGifBrowerView) {
        m_verGifBrowerView = View::make<VerGifBrowerView>(kit::ui::Screen::mainBounds());
        m_verGifBrowerView->setDelegate(std::weak_ptr<VerGifBrowerViewDelegate>(
            std::static_pointer_cast<MediaPlayerView>(sharedFromThis())));
    }
    return m_verGifBrowerView.get();
}

bool MediaPlayerView::recordViewOnScreen() const {
    return m_recordView && UIView::isDisplayedInScreen(*m_recordView);
}

void MediaPlayerView::takeGifBtnTouchDownClick(kit::ui::Button*) {
    if (m_crollerHide)
        m_crollerHide->cancel();
    hiddenCorViewAnotherGifBtn();
    if (!m_player || !m_player->isPlaying())
        return; // the controls stay hidden until the release
    m_isRecording = true;
    // Each capture starts without the previous files: a refused or failed recording must not
    // find an earlier clip to convert.
    QFile::remove(recordVideoPath());
    QFile::remove(recordGifPath());
    m_player->startRecordWithFileName(recordVideoPath());
    m_isRecordEnd = false;
    CustRecordTimerView* overlay = recordView();
    const QPointF centre = bounds().center();
    overlay->setFrame(QRectF(centre.x() - 100, centre.y() - 75, 200, 150));
    addSubview(m_recordView);
    overlay->setIsShow(true);
    overlay->start();
}

void MediaPlayerView::takeGifBtnTouchUpInsideClick(kit::ui::Button*) {
    showCorViewAnotherGifBtn();
    CustRecordTimerView* overlay = recordView();
    if (m_isRecording) {
        overlay->stop();
        m_isRecording = false;
    }
    if (overlay->time() < kShortestSeconds) {
        Tools::showToast(QStringLiteral("长按录制GIF,录制时间不能小于3秒"));
        if (m_player)
            m_player->stopRecord();
        overlay->removeFromSuperview();
        return;
    }
    custTimerViewEnd();
}

void MediaPlayerView::custTimerViewEnd() {
    takeShortVideoEnd();
}

void MediaPlayerView::takeShortVideoEnd() {
    if (m_isRecordEnd)
        return;
    if (m_player)
        m_player->stopRecord();
    m_isRecordEnd = true;
    pasueMedia();
    recordView()->gifTransfor();

    std::weak_ptr<MediaPlayerView> weak =
        std::static_pointer_cast<MediaPlayerView>(sharedFromThis());
    auto done = [weak](bool) {
        auto self = weak.lock();
        if (!self)
            return;
        // The file itself decides, not the maker's answer.
        QFile gif(recordGifPath());
        const bool readable = gif.open(QIODevice::ReadOnly) && gif.size() > 0;
        gif.close();
        if (readable) {
            VerGifBrowerView* preview = self->verGifBrowerView();
            self->addSubview(self->m_verGifBrowerView);
            preview->setIsShow(true);
            preview->setGifPath(recordGifPath());
        } else {
            Tools::showToast(QStringLiteral("gif生成失败"));
            self->continueMedia();
        }
        kit::onMain([weak] {
            auto view = weak.lock();
            if (!view)
                return;
            if (view->m_recordView)
                view->m_recordView->removeFromSuperview();
            if (view->m_crollerHide)
                view->m_crollerHide->cancel();
            view->m_crollerHide = view->afterOnMain(
                4000, [raw = view.get()] { raw->hiddenCrollerView(); }, false);
        });
    };
    // A refused or failed recording leaves no file: nothing to convert.
    if (!QFileInfo::exists(recordVideoPath())) {
        QFile::remove(recordGifPath());
        kit::onMain([done] { done(false); });
        return;
    }
    MakeGifs::createGifWithVideo(recordVideoPath(), recordGifPath(), kGifSampleIntervalMs,
                                 std::move(done));
}

void MediaPlayerView::takeImageBtnClick(kit::ui::Button*) {
    const QImage picture = m_player ? m_player->thumbnailImageAtCurrentTime() : QImage();
    VerGifBrowerView* preview = verGifBrowerView();
    addSubview(m_verGifBrowerView);
    preview->setIsShow(true);
    preview->setCurImage(picture);
    pasueMedia();
}

void MediaPlayerView::verGifBrowerViewDissmiss() {
    continueMedia();
}

void MediaPlayerView::hiddenCorViewAnotherGifBtn() {
    m_playTopView->setHidden(true);
    m_playCenterView->setHidden(true);
    m_lockScreenBtn->setHidden(true);
    m_playBottomView->setHidden(true);
}

void MediaPlayerView::showCorViewAnotherGifBtn() {
    if (m_isLockScreen)
        return;
    m_playTopView->setHidden(false);
    m_playCenterView->setHidden(false);
    m_lockScreenBtn->setHidden(false);
    m_playBottomView->setHidden(false);
}

void MediaPlayerView::removeCaptureViewsForEmbeddedLayout() {
    // Only a preview still on screen resumes playback: one closed earlier keeps its flag, and
    // playback the user paused since must stay paused.
    if (m_verGifBrowerView && m_verGifBrowerView->isShow()) {
        const bool onScreen = m_verGifBrowerView->superview() != nullptr;
        m_verGifBrowerView->removeFromSuperview();
        m_verGifBrowerView->setIsShow(false);
        if (onScreen)
            continueMedia();
    }
    if (m_recordView && m_recordView->isShow()) {
        m_recordView->removeFromSuperview();
        m_recordView->setIsShow(false);
    }
}
