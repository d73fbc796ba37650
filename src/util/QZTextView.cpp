// The play screen's comment input.
#include "util/QZTextView.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPlainTextEdit>

namespace {

// Swallows the keyboard forms of the edit-menu actions the view refuses.
class EditMenuFilter : public QObject {
public:
    EditMenuFilter(const QZTextView* view, QObject* parent) : QObject(parent), m_view(view) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        // Qt offers a key as ShortcutOverride before it arrives as KeyPress. Both are taken, so
        // the key neither triggers a shortcut elsewhere nor reaches the editor.
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) {
            auto* key = static_cast<QKeyEvent*>(event);
            const struct {
                QKeySequence::StandardKey key;
                const char* action;
            } refused[] = {{QKeySequence::Paste, "paste:"},
                           {QKeySequence::Cut, "cut:"},
                           {QKeySequence::Copy, "copy:"},
                           {QKeySequence::SelectAll, "selectAll:"}};
            for (const auto& r : refused) {
                // The view is asked at each key press, so a subclass that allows an action in
                // canPerformAction gets its shortcut back.
                if (key->matches(r.key) &&
                    !m_view->canPerformAction(QString::fromLatin1(r.action))) {
                    event->accept();
                    return true;
                }
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    const QZTextView* m_view;
};

} // namespace

bool QZTextView::canPerformAction(const QString& action) const {
    static const QStringList refused = {
        "paste:", "cut:", "copy:", "select:", "selectAll:", "delete:", "share"};
    return !refused.contains(action);
}

// The base class goes first, so that an editor it creates on starting is there for restrictEditor;
// touchesEnded keeps the same order.
bool QZTextView::becomeFirstResponder() {
    const bool began = kit::ui::TextView::becomeFirstResponder();
    restrictEditor();
    return began;
}

void QZTextView::touchesEnded(const kit::ui::Touch& touch) {
    kit::ui::TextView::touchesEnded(touch);
    restrictEditor();
}

void QZTextView::restrictEditor() {
    QPlainTextEdit* editor = this->editor();
    // The property marks an editor already treated, so repeated calls do not stack filters, while
    // a new editor object is treated afresh.
    if (!editor || editor->property("velmoraEditMenuOff").toBool())
        return;
    editor->setProperty("velmoraEditMenuOff", true);
    editor->setContextMenuPolicy(Qt::NoContextMenu);
    editor->setAcceptDrops(false); // a drop is a paste by another road
    // The editor is the filter's parent and deletes it with itself.
    editor->installEventFilter(new EditMenuFilter(this, editor));
}
