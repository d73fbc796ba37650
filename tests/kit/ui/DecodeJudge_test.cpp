// The decode judge on icons (ICO and CUR) beside the plain PNG they may hold: an icon is judged by
// the picture its decoder decodes, not by the size its directory lists, so a huge PNG inside a
// small-looking icon never decodes on the lane of light pictures.
#include "kit/ui/AnimatedImage.h"
#include "kit/ui/DecodeJudge.h"
#include "kit/ui/ImageCache.h"
#include "support/HeavyPictures.h"
#include "support/PictureKinds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using kit::ui::AnimatedImage;
using kit::ui::DecodeJudgement;
using testsupport::iconHolding;

enum class Lane {
    Light,    // allowed, decoded on the lane of light pictures
    Slow,     // allowed, on the lane of slow pictures
    NotLight, // on the slow lane or refused
    Refused,
};

struct IconCase {
    std::string name;
    QByteArray bytes;
    Lane lane;
    QImage drawn = {}; // what it shows, where it is decoded
};

QSize posterBox() {
    return kit::ui::ImageCache::pixelBox(QSizeF(246, 380), 2);
}

} // namespace

// Each file for a poster's box and whole: on the lane its decode asks for, and an allowed one
// decodes to the canvas it was judged on (what it takes was judged on that), showing its picture.
TEST(DecodeJudge, IconsAreJudgedByThePictureTheirDecoderDecodes) {
    const QImage drawn = testsupport::stripes({64, 64}, 4).convertToFormat(QImage::Format_ARGB32);
    const QByteArray png64 = testsupport::writtenBy(drawn, "png");
    // Qt writes an icon's entries as BMPs, listed at their own size.
    const QImage drawn48 = testsupport::stripes({48, 48}, 3).convertToFormat(QImage::Format_ARGB32);
    const QByteArray bmpIcon = testsupport::writtenBy(drawn48, "ico");
    ASSERT_EQ(bmpIcon.size(), 6 + 16 + 40 + 48 * 48 * 4 + 48 * 8);
    // A 4000 x 4000 16-bit RGBA PNG: 194 KB, and 128 MB decoded whole; read by rows on its own.
    const QByteArray png16 = testsupport::blackPng({4000, 4000}, 16, 6);
    const QByteArray png8 = testsupport::blackPng({4000, 4000});
    const QByteArray png8Rgba = testsupport::blackPng({5700, 5700}, 8, 6);

    std::vector<IconCase> cases{
        {"the 16-bit PNG on its own", png16, Lane::Slow},
        {"ICO listing 256 x 256 holding the 16-bit PNG", iconHolding(png16, {0, 0}),
         Lane::NotLight},
        {"CUR listing 256 x 256 holding the 16-bit PNG", iconHolding(png16, {0, 0}, true),
         Lane::NotLight},
        {"ICO listing 256 x 256 holding an 8-bit RGB PNG of 4000 x 4000", iconHolding(png8, {0, 0}),
         Lane::NotLight},
        {"CUR listing 256 x 256 holding an 8-bit RGB PNG of 4000 x 4000",
         iconHolding(png8, {0, 0}, true), Lane::NotLight},
        {"ICO listing 256 x 256 holding an 8-bit RGBA PNG of 5700 x 5700",
         iconHolding(png8Rgba, {0, 0}), Lane::NotLight},
        {"ICO holding a drawn PNG", iconHolding(png64, {64, 64}), Lane::Light, drawn},
        {"CUR holding a drawn PNG", iconHolding(png64, {64, 64}, true), Lane::Light, drawn},
        {"ICO listing 256 x 256 holding a drawn PNG", iconHolding(png64, {0, 0}), Lane::Light,
         drawn},
        {"ICO of a BMP entry", bmpIcon, Lane::Light, drawn48},
        // Larger than listed, or not to be read whole: never decoded.
        {"ICO listing 16 x 16 holding a PNG of 64 x 64", iconHolding(png64, {16, 16}),
         Lane::Refused},
        {"ICO listing 16 x 16 holding a BMP of 48 x 48",
         [&] {
             QByteArray b = bmpIcon;
             b[6] = b[7] = char(16);
             return b;
         }(),
         Lane::Refused},
        {"ICO whose entry runs past the end of the file", iconHolding(png64, {64, 64}).chopped(10),
         Lane::Refused},
        {"ICO whose entry starts past the end of the file",
         [&] {
             QByteArray b = iconHolding(png64, {64, 64});
             qToLittleEndian<quint32>(quint32(b.size() + 100), b.data() + 18);
             return b;
         }(),
         Lane::Refused},
        {"ICO whose PNG entry has no header",
         iconHolding(png64.left(8) + QByteArray(32, '\0'), {64, 64}), Lane::Refused},
        {"ICO whose BMP entry is cut inside its header",
         [&] {
             QByteArray b = bmpIcon.left(6 + 16 + 30);
             qToLittleEndian<quint32>(40, b.data() + 14);
             return b;
         }(),
         Lane::Refused},
        {"ICO listing no entry",
         [&] {
             QByteArray b = iconHolding(png64, {64, 64});
             b[4] = b[5] = '\0';
             return b;
         }(),
         Lane::Refused},
    };
    // Qt's reader decodes an icon's first entry, however many it lists: a huge second one is
    // never decoded, and does not make the first one slow.
    {
        QByteArray two = iconHolding(png64, {64, 64});
        qToLittleEndian<quint16>(2, two.data() + 4);
        QByteArray second = two.mid(6, 16);
        second[0] = second[1] = '\0';
        qToLittleEndian<quint32>(quint32(png16.size()), second.data() + 8);
        qToLittleEndian<quint32>(quint32(two.size() + 16), second.data() + 12);
        qToLittleEndian<quint32>(quint32(two.size() + 16 - png64.size()), two.data() + 18);
        two.insert(6 + 16, second);
        cases.push_back(
            {"ICO of a drawn PNG, then the 16-bit one", two + png16, Lane::Light, drawn});
    }

    for (const IconCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QSize box : {posterBox(), QSize()}) {
            SCOPED_TRACE(box.isEmpty() ? "whole" : "for a poster's box");
            const DecodeJudgement judged = kit::ui::judgeDecode(c.bytes, box);
            const bool light = judged.allowed && judged.work <= kit::ui::kLightDecodeWork;
            switch (c.lane) {
            case Lane::Light:
                EXPECT_TRUE(light) << judged.work;
                break;
            case Lane::Slow:
                EXPECT_TRUE(judged.allowed && !light) << judged.work;
                break;
            case Lane::NotLight:
                EXPECT_FALSE(light) << "judged " << judged.canvas.width() << " x "
                                    << judged.canvas.height() << ", work " << judged.work;
                break;
            case Lane::Refused:
                EXPECT_FALSE(judged.allowed);
                break;
            }
            if (!judged.allowed || c.lane == Lane::NotLight)
                continue;
            const AnimatedImage image = AnimatedImage::decode(c.bytes, 1, box);
            ASSERT_FALSE(image.isNull());
            // Held smaller, a frame keeps its canvas's size in points.
            const QSizeF points = image.first().deviceIndependentSize();
            EXPECT_NEAR(points.width(), judged.canvas.width(), 1);
            EXPECT_NEAR(points.height(), judged.canvas.height(), 1);
            if (!c.drawn.isNull() && image.first().size() == c.drawn.size()) {
                EXPECT_LT(testsupport::meanDifference(image.first(), c.drawn), 2.0);
            }
        }
    }
}
