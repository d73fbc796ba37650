// AlertController: the platform's alert: a title, a message and buttons (actions with a style and
// a handler) in a rounded box over a dimmed screen, presented over the full screen with a
// fade. Two actions sit side by side with the cancel action on the left; more stack up with the
// cancel action last. A tap on a button dismisses the alert and then runs that action's handler,
// once: further taps while it goes are ignored.
#pragma once

#include "kit/ui/ViewController.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace kit::ui {

class Button;
class Label;

enum class AlertActionStyle { Default, Cancel, Destructive };
enum class AlertControllerStyle { Alert, ActionSheet };

class AlertAction {
public:
    using Handler = std::function<void(AlertAction&)>;
    AlertAction(const QString& title, AlertActionStyle style, Handler handler);
    static std::shared_ptr<AlertAction> make(const QString& title, AlertActionStyle style,
                                             Handler handler = {});
    QString title() const { return m_title; }
    AlertActionStyle style() const { return m_style; }
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled) { m_enabled = enabled; }
    void run() {
        if (m_handler)
            m_handler(*this);
    }

private:
    QString m_title;
    AlertActionStyle m_style;
    Handler m_handler;
    bool m_enabled = true;
};

class AlertController : public ViewController {
public:
    AlertController(const QString& title, const QString& message,
                    AlertControllerStyle style = AlertControllerStyle::Alert);
    static std::shared_ptr<AlertController> make(const QString& title, const QString& message,
                                                 AlertControllerStyle style = AlertControllerStyle::Alert);

    QString message() const { return m_message; }
    void setMessage(const QString& message) { m_message = message; }
    AlertControllerStyle preferredStyle() const { return m_style; }
    void addAction(std::shared_ptr<AlertAction> action);
    const std::vector<std::shared_ptr<AlertAction>>& actions() const { return m_actions; }

    // The button of actions()[index], in place once the view is loaded.
    Button* buttonForAction(int index);
    View* box() const { return m_box.get(); }

    void loadView() override;

protected:
    // Alerts keep their own presentation over the screen below.
    bool automaticallySetsModalPresentationStyleByDefault() const override { return false; }

private:
    void tapped(int index);
    // Actions in display order: cancel on the left of two, last of more.
    std::vector<int> displayOrder() const;

    QString m_message;
    AlertControllerStyle m_style;
    std::vector<std::shared_ptr<AlertAction>> m_actions;
    std::vector<std::shared_ptr<Button>> m_buttons; // by action index
    ViewPtr m_box;
    bool m_answered = false;
};

} // namespace kit::ui
