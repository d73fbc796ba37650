// A PNG decoded a row at a time straight to a smaller size, for the kinds Qt's reader decodes
// whole (palette, grey, 16-bit): it holds the result and one band of rows, never the canvas.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QSize>

namespace kit::ui {

// Whether `data` is a PNG this decoder reads (any kind but interlaced).
bool pngDecodesByRows(const QByteArray& data);
// The picture held at `size` (ARGB32 premultiplied, its aspect as the caller chose), only its
// part `part` of that size when given (what aspect fill shows), or a null image when the data is
// damaged or is not such a PNG.
QImage decodePngByRows(const QByteArray& data, QSize size, QRect part = {});

} // namespace kit::ui
