// Decoding pictures of every common kind at 4000 x 3999 (and a tiny 16-bit grey PNG of
// 5700 x 5700) for a poster's box: what a decode takes while it runs stays near the decoded
// bound whatever the kind, and the picture comes out sharp at the size it is held.
#include "kit/ui/AnimatedImage.h"
#include "kit/ui/ImageCache.h"
#include "support/PictureKinds.h"
#include "support/ResidentGrowth.h"

#include <gtest/gtest.h>

namespace {

using kit::ui::AnimatedImage;
using testsupport::kMiB;
using testsupport::PictureKind;
using testsupport::ResidentGrowth;

using testsupport::meanDifference;
using testsupport::stripes;

TEST(AnimatedImage, EveryKindDecodesForItsBoxWithinTheBoundAndSharp) {
    struct Case {
        const char* name;
        PictureKind kind;
        QSize size;
        bool grey;
    };
    const Case cases[] = {
        {"baseline JPEG", PictureKind::BaselineJpeg, {4000, 3999}, false},
        {"progressive JPEG", PictureKind::ProgressiveJpeg, {4000, 3999}, false},
        {"8-bit truecolour PNG", PictureKind::TruecolourPng, {4000, 3999}, false},
        {"palette PNG", PictureKind::PalettePng, {4000, 3999}, false},
        {"16-bit grey PNG", PictureKind::Grey16Png, {4000, 3999}, true},
        {"16-bit grey PNG of 5700 x 5700", PictureKind::Grey16Png, {5700, 5700}, true},
        {"16-bit colour PNG", PictureKind::Rgb16Png, {4000, 3999}, false},
        {"interlaced PNG", PictureKind::InterlacedPng, {4000, 3999}, false},
        {"GIF", PictureKind::Gif, {4000, 3999}, false},
        {"WebP", PictureKind::WebP, {4000, 3999}, false},
    };
    // A poster's box: 246 x 380 points at two pixels a point.
    const QSize box = kit::ui::ImageCache::pixelBox(QSizeF(246, 380), 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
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
        ResidentGrowth growth;
        const AnimatedImage image = AnimatedImage::decode(bytes, 1, box);
        const qint64 peak = growth.peak();
        ASSERT_FALSE(image.isNull());
        // The decoded bound with room for a band of rows and the allocator's slack (under
        // AddressSanitizer also its quarantine, which keeps freed blocks resident a while).
#if defined(__SANITIZE_ADDRESS__)
        constexpr qint64 kSlack = 96 * kMiB;
#else
        constexpr qint64 kSlack = 16 * kMiB;
#endif
        EXPECT_LT(peak, AnimatedImage::kMaxDecodedBytes + kSlack)
            << bytes.size() / 1024 << " KB took " << peak / kMiB << " MiB";
        const QImage held = image.first();
        EXPECT_EQ(held.size(), AnimatedImage::coverSize(c.size, box));
        EXPECT_NEAR(held.width() / held.devicePixelRatio(), c.size.width(), 1);
        // As sharp as the same stripes drawn at that size.
        QImage reference =
            stripes(c.size, 40)
                .scaled(held.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        if (c.grey)
            reference = reference.convertToFormat(QImage::Format_Grayscale8);
        EXPECT_LT(meanDifference(held, reference), 10.0);
    }
}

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

} // namespace
