// MediaPlayerDelegate: what the player view reports to the screen that owns it. Every operation
// does nothing by default, so an owner answers only those it cares about.
#pragma once

#include <QString>

#include <cstdint>
#include <memory>

namespace kit::ui {
class Button;
class ViewController;
} // namespace kit::ui

namespace model {
struct MediaModel;
}

class MediaPlayerDelegate {
public:
    virtual ~MediaPlayerDelegate() = default;

    virtual void mediaPlayerViewPresentVc(kit::ui::ViewController*) {}
    // `sender` is null when the back comes from the casting overlay.
    virtual void mediaPlayerViewLeftBtnClick(kit::ui::Button* /*sender*/) {}
    virtual void mediaPlayerViewPlayBtnClick(kit::ui::Button*) {}
    virtual void mediaPlayerViewFullBtnClick(kit::ui::Button*, bool /*isClickFullBtn*/) {}
    virtual void mediaPlayerViewLockScreenbtnClick(kit::ui::Button*) {}
    virtual void mediaPlayerViewPlayTimeEndWithType(std::int64_t) {}
    virtual void mediaPlayerViewLbLinkBtnClick() {}
    virtual void mediaPlayerViewVolumeChanged(double) {}
    virtual void mediaPlayerViewRelaodMediaPlayDataClick() {}
    virtual void mediaPlayPaused() {}
    virtual void sendPlayConutine() {}
    virtual void willPlayNextMedia() {}
    virtual void didPlayNextMediaWithPlayUrl(const QString& /*url*/, const QString& /*downUrl*/) {}
    virtual void
    mediaPlayerViewVerControlAddCollectionBtnClick(kit::ui::Button*,
                                                   const std::shared_ptr<model::MediaModel>&) {}
    virtual void mediaPlayerViewVerControlSelectSetPlayTitle(const QString& /*title*/,
                                                             std::uint64_t /*curIndex*/) {}
    virtual void mediaPlayerViewLinkVolumeChanged(std::uint64_t) {}
    virtual void mediaPlayerViewLinkPlayTimeChanged(double) {}
    virtual void mediaPlayerViewLinkStopPlay() {}
    virtual void mediaPlayerViewChangePlay() {}
    virtual void mediaPlayerViewLinkBackBtnClick() {}
    virtual void mediaPlayerViewLinkPlayBtnClick(kit::ui::Button*) {}
};
