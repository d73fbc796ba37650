// Decoding pictures of every common kind at 4000 x 3999 (and a tiny 16-bit grey PNG of
// 5700 x 5700) for a poster's box: what a decode takes while it runs stays near the decoded
// bound whatever the kind, and the picture comes out sharp at the size it is held.
#include "kit/ui/AnimatedImage.h"
#include "kit/ui/ImageCache.h"
#include "support/PictureKinds.h"
#include "support/ResidentGrowth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <ostream>
#include <string>

namespace {

using kit::ui::AnimatedImage;
using testsupport::kMiB;
using testsupport::PictureKind;
using testsupport::ResidentGrowth;

using testsupport::meanDifference;
using testsupport::stripes;

struct KindCase {
    const char* name;
    PictureKind kind;
    QSize size;
    bool grey;
};

std::ostream& operator<<(std::ostream& out, const KindCase& c) {
    return out << c.name;
}

// Each kind in a process of its own: a decode's peak is measured from a fresh start, and the
// heavy encodes of all the kinds never add up to one long test.
class EveryKind : public ::testing::TestWithParam<KindCase> {};

TEST_P(EveryKind, DecodesForItsBoxWithinTheBoundAndSharp) {
    const KindCase& c = GetParam();
    // A poster's box: 246 x 380 points at two pixels a point.
    const QSize box = kit::ui::ImageCache::pixelBox(QSizeF(246, 380), 2);
    // Stripes 40 pixels wide: about 7 once held for the box.
    QByteArray bytes;
    {
        QImage picture = stripes(c.size, 40);
        if (c.grey)
            picture = picture.convertToFormat(QImage::Format_Grayscale8);
        bytes = testsupport::encodedAs(picture, c.kind);
    }
    ASSERT_FALSE(bytes.isEmpty());
    ASSERT_LT(bytes.size(), AnimatedImage::kMaxEncodedBytes);
#if defined(__SANITIZE_ADDRESS__)
    testsupport::LiveHeapGrowth growth;
#else
    ResidentGrowth growth;
#endif
    const AnimatedImage image = AnimatedImage::decode(bytes, 1, box);
    const qint64 peak = growth.peak();
    ASSERT_FALSE(image.isNull());
    // The decoded bound with room for a band of rows and the allocator's slack.
    constexpr qint64 kSlack = 16 * kMiB;
    EXPECT_LT(peak, AnimatedImage::kMaxDecodedBytes + kSlack)
        << bytes.size() / 1024 << " KB took " << peak / kMiB << " MiB";
    const QImage held = image.first();
    EXPECT_EQ(held.size(), AnimatedImage::coverSize(c.size, box));
    EXPECT_NEAR(held.width() / held.devicePixelRatio(), c.size.width(), 1);
    // As sharp as the same stripes drawn at that size.
    QImage reference =
        stripes(c.size, 40).scaled(held.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (c.grey)
        reference = reference.convertToFormat(QImage::Format_Grayscale8);
    EXPECT_LT(meanDifference(held, reference), 10.0);
}

INSTANTIATE_TEST_SUITE_P(
    AnimatedImage, EveryKind,
    ::testing::Values(
        KindCase{"baseline JPEG", PictureKind::BaselineJpeg, {4000, 3999}, false},
        KindCase{"progressive JPEG", PictureKind::ProgressiveJpeg, {4000, 3999}, false},
        KindCase{"8-bit truecolour PNG", PictureKind::TruecolourPng, {4000, 3999}, false},
        KindCase{"palette PNG", PictureKind::PalettePng, {4000, 3999}, false},
        KindCase{"16-bit grey PNG", PictureKind::Grey16Png, {4000, 3999}, true},
        KindCase{"16-bit grey PNG of 5700 x 5700", PictureKind::Grey16Png, {5700, 5700}, true},
        KindCase{"16-bit colour PNG", PictureKind::Rgb16Png, {4000, 3999}, false},
        KindCase{"interlaced PNG", PictureKind::InterlacedPng, {4000, 3999}, false},
        KindCase{"GIF", PictureKind::Gif, {4000, 3999}, false},
        KindCase{"WebP", PictureKind::WebP, {4000, 3999}, false}),
    [](const ::testing::TestParamInfo<KindCase>& row) {
        std::string name;
        for (const char* p = row.param.name; *p; ++p)
            if (std::isalnum(static_cast<unsigned char>(*p)))
                name += *p;
        return name;
    });

TEST(AnimatedImage, AKindWhoseDecoderPassesTheBoundIsRefusedBeforeDecoding) {
    // Decoded whole, these allocate more than the bound in the decoder itself (a progressive
    // JPEG's coefficients and its pixels, an interlaced 16-bit PNG at eight bytes a pixel).
    struct Case {
        const char* name;
        QByteArray bytes;
        QSize box;
    };
    const QImage picture = stripes({4000, 3999}, 40);
    QImage wide16 = picture.convertToFormat(QImage::Format_RGBX64);
    const Case cases[] = {
        {"progressive JPEG, whole",
         testsupport::encodedAs(picture, PictureKind::ProgressiveJpeg),
         {}},
        {"interlaced 16-bit PNG for a small box",
         [&] {
             // Qt writes no interlaced PNG: mark a 16-bit one as interlaced; it is refused
             // from its header, before its data is read.
             QByteArray png = testsupport::encodedAs(wide16, PictureKind::Rgb16Png);
             png[28] = 1;
             return png;
         }(),
         {64, 64}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResidentGrowth growth;
        EXPECT_TRUE(AnimatedImage::decode(c.bytes, 1, c.box).isNull());
        EXPECT_LT(growth.peak(), 16 * kMiB);
    }
}

// Bands that widen away from the top left corner, so that a part cut from the wrong place never
// looks like the right one.
QImage widening(QRect part) {
    QImage img(part.size(), QImage::Format_RGB32);
    for (int y = 0; y < part.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < part.width(); ++x)
            line[x] = int(std::sqrt(double(part.x() + x + part.y() + y))) % 2 ? qRgb(20, 40, 160)
                                                                              : qRgb(250, 220, 60);
    }
    return img;
}

// In aspect fill only the centred part the box shows is kept, whatever the decoder (straight to
// size, a row at a time, whole then scaled), drawn sharp and with the part's size in points.
TEST(AnimatedImage, AspectFillKeepsOnlyTheCentredPartTheBoxShows) {
    struct Case {
        const char* name;
        PictureKind kind;
        QSize size;
    };
    const Case cases[] = {
        {"wide truecolour PNG", PictureKind::TruecolourPng, {12000, 400}},
        {"tall baseline JPEG", PictureKind::BaselineJpeg, {400, 12000}},
        {"wide palette PNG", PictureKind::PalettePng, {12000, 400}},
        {"tall WebP", PictureKind::WebP, {400, 12000}},
        {"wide GIF", PictureKind::Gif, {12000, 400}},
        {"wide PNG lower than its box", PictureKind::TruecolourPng, {6000, 200}},
    };
    const QSize box(256, 384);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray bytes = testsupport::encodedAs(widening(QRect(QPoint(), c.size)), c.kind);
        ASSERT_FALSE(bytes.isEmpty());
        const AnimatedImage image = AnimatedImage::decode(bytes, 1, box, kit::ui::BoxFit::Fill);
        ASSERT_FALSE(image.isNull());
        const QImage held = image.first();
        // What aspect fill shows of the picture, in its own pixels.
        const double f =
            std::max(double(box.width()) / c.size.width(), double(box.height()) / c.size.height());
        const QSizeF shown(std::min<double>(c.size.width(), box.width() / f),
                           std::min<double>(c.size.height(), box.height() / f));
        EXPECT_LE(held.width(), std::max(box.width(), int(std::ceil(shown.width()))));
        EXPECT_LE(held.height(), std::max(box.height(), int(std::ceil(shown.height()))));
        const double pixel = 1 / held.devicePixelRatio();
        EXPECT_NEAR(held.width() * pixel, shown.width(), pixel + 0.5);
        EXPECT_NEAR(held.height() * pixel, shown.height(), pixel + 0.5);
        const QRect part(int((c.size.width() - shown.width()) / 2),
                         int((c.size.height() - shown.height()) / 2), int(shown.width()),
                         int(shown.height()));
        const QImage reference =
            widening(part).scaled(held.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        EXPECT_LT(meanDifference(held.convertToFormat(QImage::Format_RGB32), reference), 10.0);
    }
}

} // namespace
