// The share pictures against the local backend serving a 5600 x 5600 PNG of about a hundred
// kilobytes as the share poster's background: it is decoded off the main thread, at no more than
// the size the poster draws it, never whole.
#include "BackendShellFixture.h"

#include "app/VazAvaVud.h"
#include "support/CpuTime.h"
#include "support/ResidentGrowth.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>

namespace {

using testsupport::kMiB;
using testsupport::ResidentGrowth;

class SharePicturesTest : public shelltest::BackendShellTest {
protected:
    SharePicturesTest() : BackendShellTest({}) {}
};

TEST_F(SharePicturesTest, AHugeSharePictureIsDecodedSmallAndOffTheMainThread) {
    QTemporaryDir media;
    const QString file = media.path() + "/static/share/bg.png";
    QDir().mkpath(QFileInfo(file).path());
    {
        // Bands of colour: 125 MB once decoded, little as a file.
        QImage huge(5600, 5600, QImage::Format_RGB32);
        for (int y = 0; y < huge.height(); ++y) {
            const QRgb c = qRgb(y / 22, 255 - y / 22, 128);
            std::fill_n(reinterpret_cast<QRgb*>(huge.scanLine(y)), huge.width(), c);
        }
        ASSERT_TRUE(huge.save(file));
    }
    ASSERT_LT(QFileInfo(file).size(), 2 * kMiB);
    backend::BackendOptions options;
    options.mediaDir = media.path();
    restartServer(options);

    VazAvaVud& app = VazAvaVud::defaultObj();
    ResidentGrowth growth;
    app.requestShareData(false);
    // The most CPU time the main thread spent in one go while the picture came (CPU time, not
    // wall-clock time: a busy machine stretches the latter, and decoding the whole picture here
    // would take several hundred milliseconds of it).
    std::int64_t longestMs = 0;
    QElapsedTimer total;
    total.start();
    while (app.shareBgImage().isNull() && total.elapsed() < 60'000) {
        const std::int64_t before = testsupport::threadCpuUs();
        QCoreApplication::processEvents();
        longestMs = std::max(longestMs, (testsupport::threadCpuUs() - before) / 1000);
    }
    const QImage background = app.shareBgImage();
    ASSERT_FALSE(background.isNull());
    // The poster is 750 x 1040 points: its background needs no more than twice that.
    EXPECT_LE(std::max(background.width(), background.height()), 2 * 1040);
    EXPECT_LT(growth.peak(), 64 * kMiB);
    // 0 to 1 ms measured on a quiet machine, up to 4 ms with every CPU busy: 50 ms is more than
    // ten times that, and far below the several hundred a decode here would take.
    EXPECT_LT(longestMs, 50);
    // The colours are the picture's: the top band, not a placeholder.
    EXPECT_EQ(background.pixelColor(background.width() / 2, 0), QColor(0, 255, 128));
}

} // namespace
