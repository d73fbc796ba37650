// AttributedText: a text with per-range colours and fonts, as labels and button titles show it.
// Ranges are in UTF-16 code units of the text; a later range wins where two overlap.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>

#include <optional>
#include <vector>

namespace kit::ui {

struct AttributedText {
    struct Run {
        int start = 0;
        int length = 0;
        std::optional<QColor> color;
        std::optional<QFont> font;
        bool operator==(const Run&) const = default;
    };
    QString text;
    std::vector<Run> runs;
    double lineSpacing = 0; // extra points between lines of the whole text

    AttributedText() = default;
    explicit AttributedText(QString t) : text(std::move(t)) {}
    // Appends `part` with the given colour and font (unset ones use the label's own).
    AttributedText& append(const QString& part, std::optional<QColor> color = {},
                           std::optional<QFont> font = {});
    AttributedText& setColor(int start, int length, const QColor& color);
    AttributedText& setFont(int start, int length, const QFont& font);
    bool isEmpty() const { return text.isEmpty(); }
    bool operator==(const AttributedText&) const = default;
};

} // namespace kit::ui
