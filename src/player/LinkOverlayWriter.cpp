// The casting overlay's texts: see LinkOverlayWriter.h.
#include "player/LinkOverlayWriter.h"

#include "kit/ui/Button.h"
#include "kit/ui/Label.h"
#include "player/MediaPlayerView.h"
#include "util/Tools.h"

namespace LinkOverlayWriter {

// Turns the cast receiver's reports into the texts, button state and slider position of the
// casting overlay. The functions hold no state: they write straight into the view they are given,
// so a later report simply overwrites an earlier one. writeStatus takes its line from statusText,
// while writeError leaves the button as the last status set it.
QString statusText(unsigned status) {
    switch (status) {
    case kit::CastStatusLoading:
        return QStringLiteral("电视缓冲中");
    case kit::CastStatusPlaying:
        return QStringLiteral("投屏播放中");
    case kit::CastStatusPaused:
        return QStringLiteral("投屏暂停");
    case kit::CastStatusStopped:
        return QStringLiteral("投屏停止");
    case kit::CastStatusEnded:
        return QStringLiteral("电视播放结束");
    default:
        return QStringLiteral("投屏时发生错误，请重试");
    }
}

void writeStatus(MediaPlayerView& view, unsigned status) {
    view.linkPlayStatusLabel().setText(statusText(status));
    view.linkPlayBtn().setSelected(status == kit::CastStatusPlaying);
}

void writeError(MediaPlayerView& view) {
    view.linkPlayStatusLabel().setText(QStringLiteral("投屏发送错误"));
}

void writeProgress(MediaPlayerView& view, const kit::CastProgress& progress) {
    view.curPlayTimeLabel().setText(Tools::timeformatFromSeconds(progress.currentTime));
    view.totalPlayTimeLabel().setText(Tools::timeformatFromSeconds(progress.duration));
    // The casts give a fraction: 30 of 120 gives 0.25. A duration of 0 must be caught before the
    // division.
    const float value =
        progress.duration == 0 ? 0.0f : float(progress.currentTime) / float(progress.duration);
    view.linkSlider().setValue(value);
}

} // namespace LinkOverlayWriter
