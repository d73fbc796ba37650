// TextField: see TextField.h.
#include "kit/ui/TextField.h"

#include "kit/core/NotificationCenter.h"
#include "kit/ui/Button.h"
#include "kit/ui/Fonts.h"
#include "kit/ui/Keyboard.h"
#include "kit/ui/Window.h"

#include <QFontMetricsF>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>

namespace kit::ui {

namespace {
// Draws and lays out a one-line field and swaps in a Qt line editor for the time of editing.
// becomeFirstResponder() creates the editor as a child of the window, userEdited() copies accepted
// changes back into m_text, and endEditingNow() takes the editor away again. m_text is the text of
// record, while the editor holds a working copy that is put back when the delegate refuses a
// change. Text, side views and clear button share one geometry: layoutSubviews() sets the frames,
// textRect() reads them, and placeEditor() follows.
constexpr double kRoundedInset = 7;
constexpr double kClearButtonSize = 28; // the touch area; the drawn mark is 14

// The platform's clear mark: a grey disc with a white cross.
QImage clearMark() {
    QImage img(28, 28, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    // At ratio 2 the 28 pixels cover 14 points, so the coordinates below run from 0 to 14.
    img.setDevicePixelRatio(2);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xb4, 0xb4, 0xb9));
    p.drawEllipse(QRectF(0, 0, 14, 14));
    p.setPen(QPen(Qt::white, 1.4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(4.5, 4.5), QPointF(9.5, 9.5));
    p.drawLine(QPointF(9.5, 4.5), QPointF(4.5, 9.5));
    return img;
}

// Where `before` became `after`: the changed range of `before` and its replacement.
void diff(const QString& before, const QString& after, int* location, int* length,
          QString* replacement) {
    // Counts the equal characters at the front, then at the back; what lies between is the change.
    // "abcd" to "abXd" gives prefix 2 and suffix 1, so location 2, length 1 and replacement "X".
    int prefix = 0;
    const int common = int(std::min(before.size(), after.size()));
    while (prefix < common && before[prefix] == after[prefix])
        ++prefix;
    int suffix = 0;
    // The bound keeps the suffix from counting characters the prefix already took. For "aa" to
    // "aaa" the prefix is 2 and the suffix must stay 0, which gives an insertion of "a" at 2
    // instead of a negative length.
    while (suffix < common - prefix &&
           before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix])
        ++suffix;
    *location = prefix;
    *length = int(before.size()) - prefix - suffix;
    *replacement = after.mid(prefix, after.size() - prefix - suffix);
}
} // namespace

TextField::TextField() { init(); }
TextField::TextField(const QRectF& frame) : Control(frame) { init(); }

void TextField::init() { m_font = Fonts::system(17); }

// The editor belongs to the window, not to the field, and its signals call back into this object,
// so it must go now. If the window has already deleted it, the QPointer is null and the delete
// does nothing. No end-of-editing events are sent from here.
TextField::~TextField() {
    if (m_editing)
        Keyboard::clearFirstResponder(this);
    delete m_editor.data();
}

void TextField::setText(const QString& text) {
    // Only a change between empty and filled can show or hide the clear button, so other changes
    // need just a redraw.
    if (m_text.isEmpty() != text.isEmpty())
        setNeedsLayout();
    m_text = text;
    // An equal text is left alone because QLineEdit::setText() would move the cursor to the end.
    if (m_editor && m_editor->text() != text) {
        QSignalBlocker block(m_editor.data());
        m_editor->setText(text);
    }
    setNeedsDisplay();
}

void TextField::setPlaceholder(const QString& placeholder) {
    m_placeholder = placeholder;
    setNeedsDisplay();
}
void TextField::setPlaceholderColor(const QColor& color) {
    m_placeholderColor = color;
    setNeedsDisplay();
}
void TextField::setFont(const QFont& font) {
    m_font = font;
    if (m_editor)
        m_editor->setFont(font);
    setNeedsDisplay();
}
void TextField::setTextColor(const QColor& color) {
    m_textColor = color;
    setNeedsDisplay();
}
void TextField::setTextAlignment(Qt::Alignment alignment) {
    m_alignment = alignment;
    if (m_editor)
        m_editor->setAlignment(alignment | Qt::AlignVCenter);
    setNeedsDisplay();
}
void TextField::setBorderStyle(TextBorderStyle style) {
    m_border = style;
    setNeedsLayout();
    setNeedsDisplay();
}
void TextField::setSecureTextEntry(bool secure) {
    m_secure = secure;
    if (m_editor)
        m_editor->setEchoMode(secure ? QLineEdit::Password : QLineEdit::Normal);
    setNeedsDisplay();
}

void TextField::setLeftView(ViewPtr view) {
    if (m_leftView)
        m_leftView->removeFromSuperview();
    m_leftView = std::move(view);
    if (m_leftView)
        addSubview(m_leftView);
    setNeedsLayout();
}
void TextField::setLeftViewMode(TextFieldViewMode mode) {
    m_leftMode = mode;
    setNeedsLayout();
}
void TextField::setRightView(ViewPtr view) {
    if (m_rightView)
        m_rightView->removeFromSuperview();
    m_rightView = std::move(view);
    if (m_rightView)
        addSubview(m_rightView);
    setNeedsLayout();
}
void TextField::setRightViewMode(TextFieldViewMode mode) {
    m_rightMode = mode;
    setNeedsLayout();
}

// The button is made for a mode that can show it and is kept when the mode goes back to Never;
// layoutSubviews() then hides it.
void TextField::setClearButtonMode(TextFieldViewMode mode) {
    m_clearMode = mode;
    if (mode != TextFieldViewMode::Never)
        clearButton();
    setNeedsLayout();
}

Button& TextField::clearButton() {
    if (!m_clearButton) {
        m_clearButton = std::make_shared<Button>(QRectF(0, 0, kClearButtonSize, kClearButtonSize));
        m_clearButton->setImage(clearMark());
        m_clearButton->setHidden(true);
        m_clearButton->addTarget(ControlEvent::TouchUpInside,
                                 [this](Control&) { clearButtonTapped(); });
        addSubview(m_clearButton);
    }
    return *m_clearButton;
}

bool TextField::showsClearButton() const {
    // The null check comes first because textRect() uses the button's frame whenever this returns
    // true.
    return m_clearButton && !m_text.isEmpty() && showsSideView(m_clearMode);
}

// setText() is silent, so the change event and the notification are sent here, after the text is
// already empty. An empty field returns before the delegate is asked.
void TextField::clearButtonTapped() {
    if (m_text.isEmpty())
        return;
    if (m_delegate && !m_delegate->textFieldShouldClear(*this))
        return;
    setText(QString());
    sendActions(ControlEvent::EditingChanged);
    kit::NotificationCenter::defaultCenter().post(kTextDidChange);
}

bool TextField::showsSideView(TextFieldViewMode mode) const {
    switch (mode) {
    case TextFieldViewMode::Never:
        return false;
    case TextFieldViewMode::WhileEditing:
        return m_editing;
    case TextFieldViewMode::UnlessEditing:
        return !m_editing;
    case TextFieldViewMode::Always:
        return true;
    }
    return false;
}

// Reads the frames that layoutSubviews() has set, so it is right only after a layout pass. In a
// rounded field 200 wide the text runs from 7 to 193; a clear button at 172 to 200 moves the right
// end to 172. The min and max keep the border inset when a side view is narrower than it.
QRectF TextField::textRect() const {
    QRectF r = bounds();
    if (m_border == TextBorderStyle::RoundedRect || m_border == TextBorderStyle::Line)
        r.adjust(kRoundedInset, 0, -kRoundedInset, 0);
    if (m_leftView && showsSideView(m_leftMode))
        r.setLeft(std::max(r.left(), m_leftView->frame().right()));
    if (m_rightView && showsSideView(m_rightMode))
        r.setRight(std::min(r.right(), m_rightView->frame().left()));
    if (showsClearButton())
        r.setRight(std::min(r.right(), m_clearButton->frame().left()));
    return r;
}

void TextField::layoutSubviews() {
    Control::layoutSubviews();
    const QRectF b = bounds();
    if (m_leftView) {
        // A side view keeps its own size; only its position is set, centred on the field's height.
        const QSizeF s = m_leftView->bounds().size();
        m_leftView->setFrame(QRectF(b.left(), b.center().y() - s.height() / 2, s.width(), s.height()));
        m_leftView->setHidden(!showsSideView(m_leftMode));
    }
    if (m_rightView) {
        const QSizeF s = m_rightView->bounds().size();
        m_rightView->setFrame(QRectF(b.right() - s.width(), b.center().y() - s.height() / 2,
                                     s.width(), s.height()));
        m_rightView->setHidden(!showsSideView(m_rightMode));
    }
    if (m_clearButton) {
        // The clear button sits at the field's right edge, or against the left edge of the right
        // view while that one shows. Hence the right view must be placed first.
        double right = b.right();
        if (m_rightView && showsSideView(m_rightMode))
            right = m_rightView->frame().left();
        m_clearButton->setFrame(QRectF(right - kClearButtonSize,
                                       b.center().y() - kClearButtonSize / 2, kClearButtonSize,
                                       kClearButtonSize));
        m_clearButton->setHidden(!showsClearButton());
    }
    // Comes last, since the editor's place depends on the frames set above.
    placeEditor();
}

void TextField::draw(QPainter& painter, const QRectF&) {
    const QRectF b = bounds();
    painter.setRenderHint(QPainter::Antialiasing, true);
    if (m_border == TextBorderStyle::RoundedRect) {
        QPainterPath path;
        // The inset is half the pen width, so the whole stroke stays inside the bounds; the Line
        // border does the same with 0.5 for its pen of 1.
        path.addRoundedRect(b.adjusted(0.25, 0.25, -0.25, -0.25), 5, 5);
        painter.fillPath(path, Qt::white);
        painter.setPen(QPen(QColor(0xcc, 0xcc, 0xcc), 0.5));
        painter.drawPath(path);
    } else if (m_border == TextBorderStyle::Line) {
        painter.setPen(QPen(Qt::black, 1));
        painter.drawRect(b.adjusted(0.5, 0.5, -0.5, -0.5));
    }
    placeEditor(); // follows the field when its ancestors scroll
    if (m_editor)
        return; // the Qt editor shows the text while editing
    const QRectF r = textRect();
    painter.setFont(m_font);
    const bool empty = m_text.isEmpty();
    QString shown = empty ? m_placeholder : m_text;
    // One dot per UTF-16 unit of the text; the placeholder stays readable in a secure field.
    if (!empty && m_secure)
        shown = QString(m_text.size(), QChar(0x2022));
    painter.setPen(empty ? m_placeholderColor : m_textColor);
    shown = QFontMetricsF(m_font).elidedText(shown, Qt::ElideRight, r.width());
    painter.drawText(r, int(m_alignment | Qt::AlignVCenter), shown);
}

// A tap starts editing; the field sends no touch-up events (its primary action is the return key).
void TextField::touchesEnded(const Touch& touch) {
    setHighlighted(false);
    if (isEnabled() && pointInside(touch.locationIn(this)))
        becomeFirstResponder();
}

void TextField::didMoveToWindow() {
    Control::didMoveToWindow();
    // The editor is a child of the window the field has left, so editing ends at once, without
    // asking textFieldShouldEndEditing().
    if (m_editing && !window())
        endEditingNow();
}

QLineEdit* TextField::editor() const { return m_editor.data(); }

bool TextField::isFirstResponder() const { return m_editing && Keyboard::firstResponder() == this; }

void TextField::placeEditor() {
    if (!m_editor)
        return;
    // The editor's geometry is relative to the window, not to the field. toAlignedRect() rounds
    // outwards, so fractional edges do not cut the text.
    const QRectF r = convertRectTo(textRect(), nullptr);
    m_editor->setGeometry(r.toAlignedRect());
}

// Returns true when editing is already on, and false without a window, when disabled or when the
// delegate refuses. These checks come before any state changes, so a refusal leaves the field as
// it was.
bool TextField::becomeFirstResponder() {
    if (m_editing)
        return true;
    Window* w = window();
    if (!w || !isEnabled())
        return false;
    if (m_delegate && !m_delegate->textFieldShouldBeginEditing(*this))
        return false;
    // The callback ends editing without asking the delegate. While m_editing is still false,
    // endEditingNow() returns at once, so a call during this step changes nothing.
    Keyboard::setFirstResponder(this, [this] { endEditingNow(); });
    m_editing = true;
    auto* editor = new QLineEdit(w);
    editor->setFrame(false);
    editor->setFont(m_font);
    editor->setAlignment(m_alignment | Qt::AlignVCenter);
    editor->setEchoMode(m_secure ? QLineEdit::Password : QLineEdit::Normal);
    editor->setPlaceholderText(m_placeholder);
    QPalette palette = editor->palette();
    // A transparent base lets the border and background drawn by the field show through the
    // editor.
    palette.setColor(QPalette::Base, QColor(0, 0, 0, 0));
    palette.setColor(QPalette::Text, m_textColor);
    palette.setColor(QPalette::PlaceholderText, m_placeholderColor);
    editor->setPalette(palette);
    editor->setAttribute(Qt::WA_InputMethodEnabled, true);
    editor->setText(m_text);
    // textEdited fires for the user's changes but not for setText(), so text set by the program
    // does not come back as a user edit. With the editor as context, the connection ends when the
    // editor is deleted.
    QObject::connect(editor, &QLineEdit::textEdited, editor,
                     [this](const QString& text) { userEdited(text); });
    QObject::connect(editor, &QLineEdit::returnPressed, editor, [this] { returnPressed(); });
    m_editor = editor;
    // m_editing is now true, which can show or hide side views, so the layout must run before the
    // editor is placed in the room that is left.
    setNeedsLayout();
    layoutIfNeeded();
    placeEditor();
    editor->show();
    editor->setFocus();
    setNeedsDisplay();
    sendActions(ControlEvent::EditingDidBegin);
    if (m_delegate)
        m_delegate->textFieldDidBeginEditing(*this);
    Keyboard::showForEditing();
    return true;
}

// The polite way out: the delegate may refuse, which is the one case that returns false. A field
// that is not editing counts as resigned.
bool TextField::resignFirstResponder() {
    if (!m_editing)
        return true;
    if (m_delegate && !m_delegate->textFieldShouldEndEditing(*this))
        return false;
    endEditingNow();
    return true;
}

void TextField::endEditingNow() {
    if (!m_editing)
        return;
    // Cleared first, so that a nested call from the keyboard, an event handler or the delegate
    // returns at the top and the end events go out once.
    m_editing = false;
    Keyboard::clearFirstResponder(this);
    if (m_editor) {
        // The editor may be inside one of its own signals: let Qt delete it afterwards.
        m_editor->hide();
        m_editor->deleteLater();
        // Deletion waits for the event loop, so the pointer is cleared by hand; until then draw()
        // would take the hidden editor for a live one and skip the text.
        m_editor = nullptr;
    }
    setNeedsLayout();
    setNeedsDisplay();
    sendActions(ControlEvent::EditingDidEnd);
    if (m_delegate)
        m_delegate->textFieldDidEndEditing(*this);
    // A handler above may have started editing in another field; the keyboard then stays up for
    // it.
    if (!Keyboard::firstResponder())
        Keyboard::hide();
}

// The editor has already changed when this runs, while m_text still holds the text before, so
// comparing the two gives the delegate its range.
void TextField::userEdited(const QString& newText) {
    int location = 0, length = 0;
    QString replacement;
    diff(m_text, newText, &location, &length, &replacement);
    if (m_delegate && !m_delegate->shouldChangeCharactersInRange(*this, location, length, replacement)) {
        // Refused: the old text goes back and the cursor returns to where the change began. Typing
        // "x" into "12" to make "1x2" gives location 1, so the cursor ends between 1 and 2.
        QSignalBlocker block(m_editor.data());
        m_editor->setText(m_text);
        m_editor->setCursorPosition(location);
        return;
    }
    if (m_text.isEmpty() != newText.isEmpty())
        setNeedsLayout(); // the clear button comes or goes
    // Stored before the events go out, so handlers that read text() get the new value.
    m_text = newText;
    setNeedsDisplay();
    sendActions(ControlEvent::EditingChanged);
    kit::NotificationCenter::defaultCenter().post(kTextDidChange);
}

void TextField::returnPressed() {
    sendActions(ControlEvent::PrimaryActionTriggered);
    if (m_delegate && !m_delegate->textFieldShouldReturn(*this))
        return;
    // Read before sending, so a handler that adds or removes targets does not alter the decision.
    // Without a target for this event the return key leaves the field editing.
    const bool endsOnExit = hasActions(ControlEvent::EditingDidEndOnExit);
    sendActions(ControlEvent::EditingDidEndOnExit);
    if (endsOnExit)
        resignFirstResponder();
}

} // namespace kit::ui
