// ProgressHud: the modal progress indicator: a spinner (with an optional status text) in a box
// in the middle of the key window, or an image with a text that dismisses itself after a time
// that grows with the text, kept between the minimum and maximum display times. While shown it
// takes the window's touches unless its mask type is None. Every call may come from any thread:
// the work hops to the main queue.
#pragma once

#include "kit/ui/View.h"

#include <QColor>
#include <QImage>
#include <QString>

namespace kit::ui {

enum class ProgressHudStyle { Light, Dark, Custom };
enum class ProgressHudMaskType { None, Clear, Black };

class ProgressHud {
public:
    static void setDefaultStyle(ProgressHudStyle style);
    static void setDefaultMaskType(ProgressHudMaskType mask);
    // Used by the Custom style.
    static void setBackgroundColor(const QColor& color);
    static void setForegroundColor(const QColor& color);
    static void setMinimumDismissTimeInterval(double seconds);
    static void setMaximumDismissTimeInterval(double seconds);
    // A null image shows no picture.
    static void setInfoImage(const QImage& image);
    static void setErrorImage(const QImage& image);
    static void setSuccessImage(const QImage& image);

    static void show();
    // The spinner with `mask` for this showing only (None: touches reach the views under it).
    static void showWithMaskType(ProgressHudMaskType mask);
    static void showWithStatus(const QString& status);
    static void showInfoWithStatus(const QString& status);
    static void showErrorWithStatus(const QString& status);
    static void showSuccessWithStatus(const QString& status);
    static void dismiss();
    static void dismissWithDelay(double seconds);

    // Main thread.
    static bool isVisible();
    static View* hudView(); // the full-window overlay, or nullptr
    static double displayDurationForString(const QString& text);
    // Back to the defaults (tests).
    static void resetAppearance();
};

} // namespace kit::ui
