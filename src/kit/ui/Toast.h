// Toast: a short message in a rounded box over a view that goes away by itself. Toasts never
// queue: showing one removes any toast on screen at once. The box fades in, stays for the
// duration (2 seconds by default) on the kit clock, and fades out. show() and hideAll() may be
// called from any thread: the work hops to the main queue, the removal before the new toast.
#pragma once

#include "kit/ui/View.h"

#include <QColor>
#include <QFont>
#include <QString>

#include <memory>

namespace kit::ui {

struct ToastStyle {
    QColor backgroundColor{0, 0, 0, 204};
    QColor titleColor = Qt::white;
    QColor messageColor = Qt::white;
    QFont titleFont;   // default: bold system font 16
    QFont messageFont; // default: system font 16
    Qt::Alignment titleAlignment = Qt::AlignLeft;
    Qt::Alignment messageAlignment = Qt::AlignLeft;
    int titleNumberOfLines = 0;   // 0: any number
    int messageNumberOfLines = 0;
    double maxWidthPercentage = 0.8;  // of the host's width
    double maxHeightPercentage = 0.8; // of the host's height
    double horizontalPadding = 10;
    double verticalPadding = 10;
    double cornerRadius = 10;
    bool displayShadow = false;
    double fadeDuration = 0.2;
    ToastStyle();
};

enum class ToastPosition { Top, Center, Bottom };

class Toast {
public:
    static constexpr double kDefaultDuration = 2.0;
    // Replaces any toast on screen with `message` (and an optional title) on `host`. With neither
    // text nothing new shows. A host that is gone by the time the main queue runs gets nothing.
    // When the host changes size (the window turns) the toast keeps its position in it, once
    // the host lays out its constraints (View::layoutSubviews).
    static void show(std::weak_ptr<View> host, const QString& message, const ToastStyle& style = {},
                     double duration = kDefaultDuration, ToastPosition position = ToastPosition::Center,
                     const QString& title = {});
    // Removes every toast on `host` at once.
    static void hideAll(std::weak_ptr<View> host);
    // The toast on screen (main thread), or nullptr.
    static View* current();
};

} // namespace kit::ui
