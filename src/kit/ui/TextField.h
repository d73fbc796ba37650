// TextField: a one-line text input. Shown by the view tree (text, or dots for secure entry, or
// the placeholder in its colour, with optional left and right views); edited by a real Qt line
// editor laid over the field in the window while the field is the first responder, so the
// platform's input methods (Chinese included) work as in any Qt program. Events: EditingDidBegin,
// EditingChanged (each user change), EditingDidEnd, EditingDidEndOnExit and
// PrimaryActionTriggered (the return key); the delegate may refuse to begin or end, veto a
// change, and answer the return key. The clear button (clearButtonMode) empties the field unless
// the delegate refuses (textFieldShouldClear); a clear sends EditingChanged like a user change.
#pragma once

#include "kit/ui/Control.h"

#include <QFont>
#include <QPointer>
#include <QString>

#include <memory>

class QLineEdit;

namespace kit::ui {

class TextField;

enum class TextFieldViewMode { Never, WhileEditing, UnlessEditing, Always };
enum class TextBorderStyle { None, Line, RoundedRect };
enum class ReturnKeyType { Default, Go, Google, Join, Next, Route, Search, Send, Done };

class TextFieldDelegate {
public:
    virtual ~TextFieldDelegate() = default;
    virtual bool textFieldShouldBeginEditing(TextField&) { return true; }
    virtual void textFieldDidBeginEditing(TextField&) {}
    virtual bool textFieldShouldEndEditing(TextField&) { return true; }
    virtual void textFieldDidEndEditing(TextField&) {}
    // The user replaces `length` characters at `location` with `replacement`.
    virtual bool shouldChangeCharactersInRange(TextField&, int /*location*/, int /*length*/,
                                               const QString& /*replacement*/) {
        return true;
    }
    virtual bool textFieldShouldReturn(TextField&) { return true; }
    // The clear button was tapped; false keeps the text.
    virtual bool textFieldShouldClear(TextField&) { return true; }
};

class Button;

class TextField : public Control {
public:
    TextField();
    explicit TextField(const QRectF& frame);
    ~TextField() override;

    QString text() const { return m_text; }
    void setText(const QString& text); // sends no event, as on the phone
    QString placeholder() const { return m_placeholder; }
    void setPlaceholder(const QString& placeholder);
    QColor placeholderColor() const { return m_placeholderColor; }
    void setPlaceholderColor(const QColor& color);
    QFont font() const { return m_font; }
    void setFont(const QFont& font);
    QColor textColor() const { return m_textColor; }
    void setTextColor(const QColor& color);
    Qt::Alignment textAlignment() const { return m_alignment; }
    void setTextAlignment(Qt::Alignment alignment);
    TextBorderStyle borderStyle() const { return m_border; }
    void setBorderStyle(TextBorderStyle style);
    bool isSecureTextEntry() const { return m_secure; }
    void setSecureTextEntry(bool secure);
    ReturnKeyType returnKeyType() const { return m_returnKey; }
    void setReturnKeyType(ReturnKeyType type) { m_returnKey = type; }

    // When the clear button shows (never while the field is empty); it sits inside the right view.
    TextFieldViewMode clearButtonMode() const { return m_clearMode; }
    void setClearButtonMode(TextFieldViewMode mode);
    Button& clearButton(); // made on first use
    // What a tap on the clear button does.
    void clearButtonTapped();

    ViewPtr leftView() const { return m_leftView; }
    void setLeftView(ViewPtr view);
    TextFieldViewMode leftViewMode() const { return m_leftMode; }
    void setLeftViewMode(TextFieldViewMode mode);
    ViewPtr rightView() const { return m_rightView; }
    void setRightView(ViewPtr view);
    TextFieldViewMode rightViewMode() const { return m_rightMode; }
    void setRightViewMode(TextFieldViewMode mode);

    // Not owned; clear it before the delegate goes away.
    TextFieldDelegate* delegate() const { return m_delegate; }
    void setDelegate(TextFieldDelegate* delegate) { m_delegate = delegate; }

    bool becomeFirstResponder();
    bool resignFirstResponder();
    bool isFirstResponder() const;
    bool isEditing() const { return m_editing; }
    // The Qt editor while editing (tests send it key and input-method events).
    QLineEdit* editor() const;

    // Where the text goes, inside the border and beside the left and right views.
    QRectF textRect() const;

    static inline const QString kTextDidChange = QStringLiteral("UITextFieldTextDidChangeNotification");

    void layoutSubviews() override;
    void draw(QPainter& painter, const QRectF& rect) override;
    bool hasContent() const override { return true; }
    void touchesEnded(const Touch& touch) override;

protected:
    void didMoveToWindow() override;

private:
    void init();
    void userEdited(const QString& newText);
    void returnPressed();
    void placeEditor();
    bool showsSideView(TextFieldViewMode mode) const;
    bool showsClearButton() const;
    void endEditingNow();

    QString m_text;
    QString m_placeholder;
    QColor m_placeholderColor{0xc7, 0xc7, 0xcd};
    QFont m_font;
    QColor m_textColor = Qt::black;
    Qt::Alignment m_alignment = Qt::AlignLeft;
    TextBorderStyle m_border = TextBorderStyle::None;
    bool m_secure = false;
    ReturnKeyType m_returnKey = ReturnKeyType::Default;
    ViewPtr m_leftView;
    ViewPtr m_rightView;
    TextFieldViewMode m_leftMode = TextFieldViewMode::Never;
    TextFieldViewMode m_rightMode = TextFieldViewMode::Never;
    TextFieldViewMode m_clearMode = TextFieldViewMode::Never;
    std::shared_ptr<Button> m_clearButton;
    TextFieldDelegate* m_delegate = nullptr;
    bool m_editing = false;
    QPointer<QLineEdit> m_editor;
};

} // namespace kit::ui
