// TextLayout over QTextLayout: word (or, for Chinese, character) wrapping, a line limit and a
// tail ellipsis on the last shown line, per-range fonts and colours.
#include "kit/ui/TextLayout.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace kit::ui {

// Measures and draws attributed text through a cached QTextLayout. set() stores the inputs and
// drops the cache when one of them changed; sizeFor() and draw() both go through layout(), which
// builds for a width and keeps the result until the width or the inputs change. When text is left
// over at the line limit, layout() builds a second time with the last line shortened.
TextLayout::TextLayout() = default;
TextLayout::~TextLayout() = default;

void TextLayout::set(const AttributedText& text, const QFont& font, const QColor& color,
                     Qt::Alignment alignment, int numberOfLines) {
    // Setting the same values again keeps the built layout, so repeated calls cost no new line
    // breaking.
    if (text == m_text && font == m_font && color == m_color && alignment == m_alignment &&
        numberOfLines == m_lines)
        return;
    m_text = text;
    m_font = font;
    m_color = color;
    m_alignment = alignment;
    m_lines = numberOfLines;
    invalidate();
}

void TextLayout::invalidate() {
    m_width = -1;
    m_layout.reset();
}

namespace {

QList<QTextLayout::FormatRange> formatsFor(const AttributedText& t, int length) {
    QList<QTextLayout::FormatRange> formats;
    for (const auto& run : t.runs) {
        // Runs are cut to the string, which may be the shortened one: start 3 with length 10 on 8
        // characters becomes 3 to 8, and a run starting at 12 is dropped.
        const int start = std::clamp(run.start, 0, length);
        const int end = std::clamp(run.start + run.length, start, length);
        if (end <= start)
            continue;
        QTextLayout::FormatRange r;
        r.start = start;
        r.length = end - start;
        if (run.color)
            r.format.setForeground(*run.color);
        if (run.font)
            r.format.setFont(*run.font);
        formats.push_back(r);
    }
    return formats;
}

// Where runs overlap, the last one with a font wins; without a match the base font is used.
QFont fontAt(const AttributedText& t, int pos, const QFont& base) {
    QFont f = base;
    for (const auto& run : t.runs)
        if (run.font && pos >= run.start && pos < run.start + run.length)
            f = *run.font;
    return f;
}

// Lays out `text` in `width`, at most `maxLines` lines (0: no limit). Returns the height and
// whether text was left over.
std::pair<double, bool> fill(QTextLayout& layout, double width, int maxLines, double spacing,
                             double* natural) {
    double y = 0;
    int count = 0;
    bool more = false;
    *natural = 0;
    layout.beginLayout();
    for (;;) {
        // At the limit one more line is asked for, just to learn whether text remains. It is not
        // added to the height.
        if (maxLines > 0 && count == maxLines) {
            QTextLine extra = layout.createLine();
            more = extra.isValid();
            if (more) // drop the probe line from what is drawn
                extra.setNumColumns(0);
            break;
        }
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // Spacing goes between lines only: three lines of 20 with spacing 4 are 68 high.
        if (count > 0)
            y += spacing;
        line.setPosition(QPointF(0, y));
        y += line.height();
        *natural = std::max(*natural, line.naturalTextWidth());
        ++count;
    }
    layout.endLayout();
    return {y, more};
}

} // namespace

void TextLayout::layout(double width) {
    if (m_layout && m_width == width)
        return;
    m_width = width;
    QString text = m_text.text;
    // QTextLayout breaks at the line separator, not at a newline. The swap is one character for
    // one, so the run offsets still fit.
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    auto build = [&](const QString& s) {
        auto l = std::make_unique<QTextLayout>(s, m_font);
        QTextOption opt(m_alignment & Qt::AlignHorizontal_Mask);
        // A single line is left unwrapped, so text that is too long shows up as a natural width
        // above the given one and is cut by the check below.
        opt.setWrapMode(m_lines == 1 ? QTextOption::NoWrap
                                     : QTextOption::WrapAtWordBoundaryOrAnywhere);
        l->setTextOption(opt);
        l->setFormats(formatsFor(m_text, static_cast<int>(s.size())));
        l->setCacheEnabled(true);
        return l;
    };
    m_layout = build(text);
    double natural = 0;
    auto [height, more] = fill(*m_layout, width, m_lines, m_text.lineSpacing, &natural);
    if (!more && m_lines == 1 && natural > width + 0.01)
        more = true; // one unwrapped line wider than the room
    if (more && m_lines > 0 && m_layout->lineCount() > 0) {
        // Shorten the last shown line to what fits, with an ellipsis.
        int lastIndex = std::min(m_layout->lineCount(), m_lines) - 1;
        const int start = m_layout->lineAt(lastIndex).textStart();
        QString rest = text.mid(start);
        // The rest is measured as one line, so its breaks become spaces.
        rest.replace(QChar::LineSeparator, QLatin1Char(' '));
        const QFontMetricsF fm(fontAt(m_text, start, m_font));
        QString elided = fm.elidedText(rest, Qt::ElideRight, width);
        // With a limit of 1, "ab" and "cd" on two lines become "ab cd", which may fit and come
        // back unchanged; the added ellipsis still shows that lines were left out.
        if (elided == rest) // fits as one line once the breaks are gone: still mark the cut
            elided = fm.elidedText(rest + QChar(0x2026), Qt::ElideRight, width);
        // Text before the last line is kept as it is, and the formats are cut again to the new
        // length.
        m_layout = build(text.left(start) + elided);
        std::tie(height, more) = fill(*m_layout, width, m_lines, m_text.lineSpacing, &natural);
    }
    // Rounded up, so a natural width of 80.3 in a room of 200 gives 81 and the measured size is
    // not too small for the text.
    m_size = QSizeF(std::ceil(std::min(natural, width)), std::ceil(height));
}

QSizeF TextLayout::sizeFor(double width) {
    if (m_text.text.isEmpty())
        return QSizeF(0, 0);
    layout(width);
    return m_size;
}

void TextLayout::draw(QPainter& painter, const QRectF& rect) {
    if (m_text.text.isEmpty())
        return;
    // Lays out again if this width differs from the last one measured.
    layout(rect.width());
    painter.setPen(m_color);
    // The layout can hold the extra line made by fill() to test for more text, so the count is
    // capped at the limit.
    const int shown =
        m_lines > 0 ? std::min(m_layout->lineCount(), m_lines) : m_layout->lineCount();
    for (int i = 0; i < shown; ++i)
        m_layout->lineAt(i).draw(&painter, rect.topLeft());
}

} // namespace kit::ui
