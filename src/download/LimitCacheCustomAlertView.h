// The centred notice that downloads wait for the daily pause window: a text and a confirm
// button on a dimmed backdrop over the key window.
#pragma once

#include "kit/ui/View.h"

#include <QString>

#include <functional>
#include <memory>

namespace kit::ui {
class Label;
}

class LimitCacheCustomAlertView : public kit::ui::View {
public:
    LimitCacheCustomAlertView(const QRectF& frame, const QString& text);

    // Shows the notice on a backdrop added to the key window; `handler` runs after confirm.
    void showAlertViewAndCompeleteHandler(std::function<void()> handler);
    void show();
    // Removes the backdrop with the notice on it, then runs the stored handler.
    void sureBtnClick();

    QString text() const;
    // The notice's place on `screen`: 270 × 165, centred, 3 points below the middle.
    static QRectF noticeFrame(const QRectF& screen);

    std::shared_ptr<kit::ui::View> bgView() const { return m_bgView.lock(); }

private:
    std::weak_ptr<kit::ui::Label> m_messgaeLabel;
    std::weak_ptr<kit::ui::View> m_bgView;
    std::function<void()> m_myHandler;
};
