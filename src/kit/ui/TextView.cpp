// TextView: see TextView.h.
#include "kit/ui/TextView.h"

#include "kit/core/NotificationCenter.h"
#include "kit/ui/Fonts.h"
#include "kit/ui/Keyboard.h"
#include "kit/ui/Window.h"

#include <QPainter>
#include <QPlainTextEdit>
#include <QTextCursor>

namespace kit::ui {

// Keeps the text, and draws it whenever no editor is open. A tap or becomeFirstResponder() puts a
// Qt editor over the text area as a child of the window, and from then on the editor shows any
// non-empty text. Each edit comes back through userEdited(), which asks the delegate before m_text
// takes it, so m_text holds the last accepted text. Every way out of editing except destruction
// goes through endEditingNow(), which drops the editor and returns drawing to the view.
TextView::TextView() : m_font(Fonts::system(12)) { setBackgroundColor(Qt::white); }
TextView::TextView(const QRectF& frame) : View(frame), m_font(Fonts::system(12)) {
    setBackgroundColor(Qt::white);
}

// The editor is a child of the window, so it would outlive this view and its textChanged handler
// would call into a dead object. If the window has already deleted it, the QPointer is null and
// the delete does nothing. The delegate is not told.
TextView::~TextView() {
    if (m_editing)
        Keyboard::clearFirstResponder(this);
    delete m_editor.data();
}

// As on the phone, text set while the view is edited leaves the insertion point at its end (a
// screen that trims what was typed keeps taking keystrokes after it, not at the start).
void TextView::setText(const QString& text) {
    m_text = text;
    // Skipping equal text keeps the caret where it is. The blocker keeps a change made by the
    // program from reaching userEdited(), so the delegate is not asked about it.
    if (m_editor && m_editor->toPlainText() != text) {
        QSignalBlocker block(m_editor.data());
        m_editor->setPlainText(text);
        m_editor->moveCursor(QTextCursor::End);
    }
    setNeedsDisplay();
}
void TextView::setPlaceholder(const QString& placeholder) {
    m_placeholder = placeholder;
    setNeedsDisplay();
}
void TextView::setPlaceholderColor(const QColor& color) {
    m_placeholderColor = color;
    setNeedsDisplay();
}
void TextView::setFont(const QFont& font) {
    m_font = font;
    if (m_editor)
        m_editor->setFont(font);
    setNeedsDisplay();
}
void TextView::setTextColor(const QColor& color) {
    m_textColor = color;
    setNeedsDisplay();
}
void TextView::setTextContainerInset(const EdgeInsets& inset) {
    m_inset = inset;
    setNeedsLayout();
    setNeedsDisplay();
}

QRectF TextView::textRect() const {
    return bounds().adjusted(m_inset.left, m_inset.top, -m_inset.right, -m_inset.bottom);
}

QPlainTextEdit* TextView::editor() const { return m_editor.data(); }

void TextView::layoutSubviews() {
    View::layoutSubviews();
    placeEditor();
}

void TextView::placeEditor() {
    // The editor's parent is the window, so the rectangle is converted to window coordinates, then
    // grown outwards to whole pixels.
    if (m_editor)
        m_editor->setGeometry(convertRectTo(textRect(), nullptr).toAlignedRect());
}

void TextView::draw(QPainter& painter, const QRectF&) {
    // Placing the editor at each draw as well as at layout lets it follow the view when it is
    // redrawn at another position.
    placeEditor();
    const bool empty = m_text.isEmpty();
    // The placeholder stays while editing an empty text, as the phone's placeholder views do.
    if (m_editor && !empty)
        return;
    painter.setFont(m_font);
    painter.setPen(empty ? m_placeholderColor : m_textColor);
    painter.drawText(textRect(), int(Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap),
                     empty ? m_placeholder : m_text);
}

void TextView::touchesEnded(const Touch& touch) {
    if (pointInside(touch.locationIn(this)))
        becomeFirstResponder();
}

void TextView::didMoveToWindow() {
    View::didMoveToWindow();
    // The editor belongs to the window being left, so editing ends here without asking
    // textViewShouldEndEditing().
    if (m_editing && !window())
        endEditingNow();
}

bool TextView::becomeFirstResponder() {
    if (m_editing)
        return true;
    Window* w = window();
    if (!w || !m_editable)
        return false;
    if (m_delegate && !m_delegate->textViewShouldBeginEditing(*this))
        return false;
    // The keyboard gets endEditingNow() rather than resignFirstResponder(), so ending through this
    // handler cannot be refused by the delegate.
    Keyboard::setFirstResponder(this, [this] { endEditingNow(); });
    m_editing = true;
    auto* editor = new QPlainTextEdit(w);
    editor->setFrameShape(QFrame::NoFrame);
    editor->setFont(m_font);
    // Without the document's own margin, the edited text starts at the same corner as the painted
    // text.
    editor->document()->setDocumentMargin(0);
    QPalette palette = editor->palette();
    // The transparent base lets the placeholder painted by the view show through the empty editor.
    palette.setColor(QPalette::Base, QColor(0, 0, 0, 0));
    palette.setColor(QPalette::Text, m_textColor);
    editor->setPalette(palette);
    editor->setPlainText(m_text);
    // Connected after the first setPlainText(), so filling the editor does not count as a user
    // edit.
    QObject::connect(editor, &QPlainTextEdit::textChanged, editor, [this] { userEdited(); });
    m_editor = editor;
    placeEditor();
    editor->show();
    editor->setFocus();
    setNeedsDisplay();
    if (m_delegate)
        m_delegate->textViewDidBeginEditing(*this);
    Keyboard::showForEditing();
    return true;
}

bool TextView::resignFirstResponder() {
    if (!m_editing)
        return true;
    if (m_delegate && !m_delegate->textViewShouldEndEditing(*this))
        return false;
    endEditingNow();
    return true;
}

void TextView::endEditingNow() {
    if (!m_editing)
        return;
    // Cleared before any outside call, so a nested call from the keyboard or the delegate returns
    // at once.
    m_editing = false;
    Keyboard::clearFirstResponder(this);
    if (m_editor) {
        m_editor->hide();
        // Deletion is deferred because this can run inside the editor's own textChanged signal,
        // when a delegate ends editing from userEdited().
        m_editor->deleteLater();
        m_editor = nullptr;
    }
    setNeedsDisplay();
    if (m_delegate)
        m_delegate->textViewDidEndEditing(*this);
    // The delegate may have just made another view first responder; the keyboard then stays up.
    if (!Keyboard::firstResponder())
        Keyboard::hide();
}

// Finds the changed range by stripping the common start and end of the old and new text. From
// "abcd" to "abXd" the prefix is 2 and the suffix 1, so the delegate is asked about location 2,
// length 1, replacement "X".
void TextView::userEdited() {
    const QString now = m_editor->toPlainText();
    if (now == m_text)
        return;
    if (m_delegate) {
        int prefix = 0;
        const int common = int(std::min(now.size(), m_text.size()));
        while (prefix < common && now[prefix] == m_text[prefix])
            ++prefix;
        int suffix = 0;
        // The suffix may not overlap the prefix. From "aa" to "aaa" the prefix is 2 and the suffix
        // stays 0, which gives an insertion of "a" at 2 with length 0.
        while (suffix < common - prefix &&
               now[now.size() - 1 - suffix] == m_text[m_text.size() - 1 - suffix])
            ++suffix;
        const QString replacement = now.mid(prefix, now.size() - prefix - suffix);
        if (!m_delegate->shouldChangeTextInRange(*this, prefix, int(m_text.size()) - prefix - suffix,
                                                 replacement)) {
            // A delegate that refuses may also have ended editing (the return key sends and
            // closes the keyboard): the editor is gone then.
            // The refused edit leaves the insertion point where the edit was.
            if (m_editor) {
                QSignalBlocker block(m_editor.data());
                m_editor->setPlainText(m_text);
                QTextCursor caret = m_editor->textCursor();
                caret.setPosition(prefix);
                m_editor->setTextCursor(caret);
            }
            return;
        }
    }
    // Stored before the delegate and the observers hear of it, so text() already gives them the
    // new value.
    m_text = now;
    setNeedsDisplay();
    if (m_delegate)
        m_delegate->textViewDidChange(*this);
    kit::NotificationCenter::defaultCenter().post(kTextDidChange);
}

} // namespace kit::ui
