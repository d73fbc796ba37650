// SearchBar: see SearchBar.h.
#include "kit/ui/SearchBar.h"

#include "kit/ui/Fonts.h"
#include "kit/ui/ImageView.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace kit::ui {

namespace {
constexpr double kBoxInsetX = 8;
constexpr double kBoxInsetY = 8;
constexpr double kIconSize = 14;
constexpr double kIconGap = 6; // between the box's edge, the magnifier and the text

QImage magnifier() {
    QImage img(28, 28, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    img.setDevicePixelRatio(2);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(QColor(0x8e, 0x8e, 0x93), 1.6, Qt::SolidLine, Qt::RoundCap));
    p.drawEllipse(QRectF(1.5, 1.5, 8.5, 8.5));
    p.drawLine(QPointF(9, 9), QPointF(12.5, 12.5));
    return img;
}
} // namespace

SearchBar::SearchBar(const QRectF& frame) : View(frame) {
    m_field = std::make_shared<TextField>();
    m_field->setFont(Fonts::system(14));
    m_field->setPlaceholderColor(QColor(0x8e, 0x8e, 0x93));
    m_field->setReturnKeyType(ReturnKeyType::Search);
    m_field->addTarget(ControlEvent::EditingDidBegin, [this](Control&) { setNeedsLayout(); });
    m_field->addTarget(ControlEvent::EditingDidEnd, [this](Control&) { setNeedsLayout(); });
    m_field->addTarget(ControlEvent::EditingChanged, [this](Control&) { setNeedsLayout(); });
    m_icon = std::make_shared<ImageView>(magnifier());
    m_icon->setFrame(QRectF(0, 0, kIconSize + kIconGap * 2, kIconSize));
    m_icon->setContentMode(ContentMode::Center);
    m_field->setLeftView(m_icon);
    m_field->setLeftViewMode(TextFieldViewMode::Always);
    addSubview(m_field);
}

SearchBar::~SearchBar() = default;

void SearchBar::setPlaceholder(const QString& placeholder) {
    m_field->setPlaceholder(placeholder);
    setNeedsLayout();
}

void SearchBar::setText(const QString& text) {
    m_field->setText(text);
    setNeedsLayout();
}

void SearchBar::setCenterPlaceholder(bool centers) {
    m_centersPlaceholder = centers;
    setNeedsLayout();
}

QRectF SearchBar::boxRect() const {
    return bounds().adjusted(kBoxInsetX, kBoxInsetY, -kBoxInsetX, -kBoxInsetY);
}

bool SearchBar::placeholderCentred() const {
    return m_centersPlaceholder && m_field->text().isEmpty() && !m_field->isEditing();
}

QRectF SearchBar::placeholderRect() const {
    const QRectF text = m_field->convertRectTo(m_field->textRect(), this);
    const double width = QFontMetricsF(m_field->font()).horizontalAdvance(m_field->placeholder());
    return QRectF(text.left(), text.top(), std::min(width, text.width()), text.height());
}

void SearchBar::layoutSubviews() {
    View::layoutSubviews();
    const QRectF box = boxRect();
    QRectF field = box;
    if (placeholderCentred()) {
        // The magnifier and the placeholder as one group in the middle of the box.
        const double text =
            QFontMetricsF(m_field->font()).horizontalAdvance(m_field->placeholder());
        const double group = std::min(box.width(), m_icon->frame().width() + text + 2);
        field = QRectF(box.center().x() - group / 2, box.top(), group, box.height());
    }
    m_field->setFrame(field);
}

void SearchBar::draw(QPainter& painter, const QRectF&) {
    painter.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath path;
    path.addRoundedRect(boxRect(), 10, 10);
    painter.fillPath(path, QColor(0x8e, 0x8e, 0x93, 0x1f));
}

} // namespace kit::ui
