// TextView: a multi-line text input with a placeholder (shown in its colour while the text is
// empty). Shown by the view tree; edited by a real Qt plain-text editor laid over it in the
// window while it is the first responder, so input methods work. The delegate may refuse to
// begin or end editing and veto changes; textViewDidChange follows each user change.
#pragma once

#include "kit/ui/View.h"

#include <QFont>
#include <QPointer>
#include <QString>

class QPlainTextEdit;

namespace kit::ui {

class TextView;

class TextViewDelegate {
public:
    virtual ~TextViewDelegate() = default;
    virtual bool textViewShouldBeginEditing(TextView&) { return true; }
    virtual void textViewDidBeginEditing(TextView&) {}
    virtual bool textViewShouldEndEditing(TextView&) { return true; }
    virtual void textViewDidEndEditing(TextView&) {}
    virtual bool shouldChangeTextInRange(TextView&, int /*location*/, int /*length*/,
                                         const QString& /*replacement*/) {
        return true;
    }
    virtual void textViewDidChange(TextView&) {}
};

class TextView : public View {
public:
    TextView();
    explicit TextView(const QRectF& frame);
    ~TextView() override;

    QString text() const { return m_text; }
    void setText(const QString& text);
    QString placeholder() const { return m_placeholder; }
    void setPlaceholder(const QString& placeholder);
    QColor placeholderColor() const { return m_placeholderColor; }
    void setPlaceholderColor(const QColor& color);
    QFont font() const { return m_font; }
    void setFont(const QFont& font);
    QColor textColor() const { return m_textColor; }
    void setTextColor(const QColor& color);
    EdgeInsets textContainerInset() const { return m_inset; }
    void setTextContainerInset(const EdgeInsets& inset);
    bool isEditable() const { return m_editable; }
    void setEditable(bool editable) { m_editable = editable; }

    TextViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(TextViewDelegate* delegate) { m_delegate = delegate; }

    bool becomeFirstResponder();
    bool resignFirstResponder();
    bool isFirstResponder() const { return m_editing; }
    QPlainTextEdit* editor() const;

    static inline const QString kTextDidChange = QStringLiteral("UITextViewTextDidChangeNotification");

    void layoutSubviews() override;
    void draw(QPainter& painter, const QRectF& rect) override;
    bool hasContent() const override { return true; }
    void touchesBegan(const Touch&) override {}
    void touchesMoved(const Touch&) override {}
    void touchesEnded(const Touch& touch) override;
    void touchesCancelled(const Touch&) override {}

protected:
    void didMoveToWindow() override;

private:
    void userEdited();
    void endEditingNow();
    void placeEditor();
    QRectF textRect() const;

    QString m_text;
    QString m_placeholder;
    QColor m_placeholderColor{0xc7, 0xc7, 0xcd};
    QFont m_font;
    QColor m_textColor = Qt::black;
    EdgeInsets m_inset{8, 5, 8, 5};
    bool m_editable = true;
    TextViewDelegate* m_delegate = nullptr;
    bool m_editing = false;
    QPointer<QPlainTextEdit> m_editor;
};

} // namespace kit::ui
