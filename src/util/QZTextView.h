// QZTextView: the comment input of the play screen: a text view without the edit menu (no copy,
// cut, paste, select, select-all, delete or share), so text can only be typed.
#pragma once

#include "kit/ui/TextView.h"

#include <QString>

class QZTextView : public kit::ui::TextView {
public:
    using kit::ui::TextView::TextView;

    // False for the edit-menu actions "paste:", "cut:", "copy:", "select:", "selectAll:",
    // "delete:" and "share"; true (the plain text view's answer) otherwise.
    virtual bool canPerformAction(const QString& action) const;

    // Starts editing with the edit menu and its shortcuts switched off on the editor.
    bool becomeFirstResponder();
    void touchesEnded(const kit::ui::Touch& touch) override;

private:
    void restrictEditor();
};
