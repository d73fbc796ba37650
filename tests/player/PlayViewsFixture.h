// The fixture of the play screen's small views: the shell's test fixture (fresh controller,
// recorded browser and toast hooks, virtual clock) with a phone window whose root screen hosts
// the view under test, helpers to tap views and read the toast on screen, and the screenshot
// folder.
#pragma once

#include "app/ShellFixture.h"
#include "support/Pixels.h"

#include "kit/ui/ImageCache.h"
#include "kit/ui/Label.h"
#include "kit/ui/Toast.h"
#include "kit/ui/ViewController.h"
#include "kit/ui/ViewRenderer.h"
#include "util/Tools.h"
#include "util/UIColor.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QPainter>

namespace playviews {

class PlayViewsTest : public shelltest::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        makeWindow();
        host = std::make_shared<kit::ui::ViewController>();
        kit::ui::ViewController::setRootViewController(*window, host);
        host->view()->setBackgroundColor(Qt::white);
        settle(10);
    }
    void TearDown() override {
        host.reset();
        ShellTest::TearDown();
    }

    kit::ui::View& root() { return *host->view(); }

    // Taps the centre of `view` in the window.
    void tapOn(kit::ui::View& view) {
        window->view()->layoutIfNeeded();
        window->tap(view.convertPointTo(view.bounds().center(), nullptr));
        QCoreApplication::processEvents();
    }

    // The text of the toast on screen, or "<none>".
    static QString toastText() {
        QCoreApplication::processEvents();
        kit::ui::View* toast = kit::ui::Toast::current();
        if (!toast)
            return QStringLiteral("<none>");
        for (const auto& sub : toast->subviews())
            if (auto* label = dynamic_cast<kit::ui::Label*>(sub.get()))
                return label->text();
        return QStringLiteral("<no label>");
    }

    // Saves the whole 375 × 812 window at @2x as <build>/screenshots/player/NAME.png and
    // returns the picture.
    QImage shot(const QString& name) {
        const QString folder = QStringLiteral(VELMORA_TEST_BINARY_DIR) + "/screenshots/player";
        QDir().mkpath(folder);
        settle(50);
        const QImage image = window->renderImage(2);
        EXPECT_TRUE(image.save(folder + "/" + name + ".png")) << name.toStdString();
        return image;
    }

    // A PNG of one colour with a stripe, stored in the image cache under `url` so that views
    // load it from memory at once.
    static void storePicture(const QString& url, const QColor& colour, QSize size = {351, 60}) {
        QImage image(size, QImage::Format_ARGB32);
        image.fill(colour);
        QPainter painter(&image);
        painter.fillRect(QRect(0, size.height() / 3, size.width(), size.height() / 3),
                         colour.lighter(150));
        painter.end();
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        kit::ui::ImageCache::shared().store(QUrl(url), png);
    }

    std::shared_ptr<kit::ui::ViewController> host;
};

} // namespace playviews
