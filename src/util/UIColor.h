// Colours from the six-digit hexadecimal texts used throughout the application ("ffad43").
#pragma once

#include <QColor>
#include <QString>

namespace UIColor {

// Drops every "#", then reads the first six characters as three hexadecimal pairs (a pair reads
// up to its first non-hexadecimal character; none reads as 0). Fewer than six characters give an
// invalid colour.
QColor hexString(const QString& text);
QColor hexString(const QString& text, double alpha);

} // namespace UIColor
