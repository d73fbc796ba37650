// The fixture of the download screens' tests: the shell in a key window with the program's hooks
// and screen table installed, a clean download queue and "cachemedias" table, rows written as
// the engine writes them, and helpers that open the screens and read their rows.
#pragma once

#include "support/Pixels.h"
#include "support/WaitFor.h"

#include "app/ShellFixture.h"

#include "app/ApplicationHooks.h"
#include "download/CacheModel.h"
#include "download/DownloadEnvironment.h"
#include "download/DownloadPaths.h"
#include "download/MediaCacheManager.h"
#include "download/screens/MediaCacheTableViewCell.h"
#include "download/screens/MediaCacheViewController.h"
#include "download/screens/MyCacheMediaHomeViewController.h"
#include "download/screens/MyCacheMediaTableViewCell.h"
#include "kit/core/NotificationCenter.h"
#include "kit/ui/AlertController.h"
#include "kit/ui/Button.h"
#include "kit/ui/IdleTimer.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/ProgressHud.h"
#include "shell/screens/ScreenTable.h"
#include "store/QRXDao.h"

#include <QDir>
#include <QElapsedTimer>
#include <QThread>

namespace dlscreens {

// The orange of the screens' progress fills, pause buttons, check marks and edit title.
inline const QColor kOrange(0xff, 0xad, 0x43);

// Pixels of the screens' orange within a view's frame.
inline int orangeIn(const QImage& image, const kit::ui::View& view) {
    return pixels::colourIn(image, pixels::frameOf(view, image), kOrange, 24);
}

// The width in points of a progress bar's orange fill, read along the bar's middle row.
inline double filledWidth(const QImage& image, const kit::ui::View& bar) {
    return pixels::filledShare(image, bar, kOrange) * pixels::frameOf(bar, image).width() / 2.0;
}

// Checks that each row's mark is drawn in orange exactly when `selected` says the row is
// selected, and in grey otherwise; a failure names the row.
inline void expectMarks(const QImage& image, kit::ui::TableView& table,
                        const std::vector<bool>& selected) {
    for (int row = 0; row < int(selected.size()); ++row) {
        auto* cell = dynamic_cast<CacheEditableCell*>(table.cellForRowAtIndexPath({0, row}).get());
        ASSERT_NE(cell, nullptr);
        const QRect mark = pixels::frameOf(cell->checkMark(), image);
        // A round mark, even with its white tick, covers well over a quarter of its square frame.
        if (selected[row]) {
            EXPECT_GT(orangeIn(image, cell->checkMark()), pixels::areaOf(mark) / 4)
                << "row " << row << " shows the orange mark of a selected row";
        } else {
            EXPECT_EQ(orangeIn(image, cell->checkMark()), 0)
                << "row " << row << " shows the grey mark of an unselected row";
            EXPECT_GT(pixels::inkIn(image, mark, Qt::white), pixels::areaOf(mark) / 4)
                << "row " << row << " shows its mark";
        }
    }
}

// Records what the download rows ask of the environment; the rest is the stored settings'.
class RecordingEnvironment : public StoredDownloadEnvironment {
public:
    int net = WiFi;
    bool cellularAllowed = false;
    QStringList alerts;  // "title|message|sure|cancel"
    QStringList notices; // daily-pause notices
    int settingsShown = 0;
    std::function<void()> lastSure;
    int netType() const override { return net; }
    bool allowCellurCacheMedia() const override { return cellularAllowed; }
    QString localSeverPath() const override { return QStringLiteral("127.0.0.1"); }
    QString nowSecret() const override { return {}; }
    void showToast(const QString&) override {}
    void tipMessage(const QString& message, const QString& title, const QString& sureTitle,
                    const QString& cancelTitle, std::function<void()> sure,
                    std::function<void()>) override {
        alerts << (title + "|" + message + "|" + sureTitle + "|" + cancelTitle);
        lastSure = std::move(sure);
    }
    void presentSettings() override { ++settingsShown; }
    void showLimitCacheNotice(const QString& text) override { notices << text; }
};

class DownloadScreensTest : public shelltest::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        for (const ScreenRow& row : downloadScreens())
            ScreenFactory::registerScreen(row.name, row.make, row.routable);
        clearDownloads();
        kit::ui::IdleTimer::setDisabled(false);
    }

    void TearDown() override {
        clearDownloads();
        kit::ui::ProgressHud::dismiss();
        ShellTest::TearDown();
        DownloadEnvironment::setCurrent(nullptr);
        for (const ScreenRow& row : downloadScreens())
            ScreenFactory::registerScreen(row.name, {});
    }

    // The program's hooks: the controller's download environment, alerts through Tools.
    void installProgramHooks() {
        installApplicationHooks();
        RequestFeedback::setCurrent(feedback);
    }

    static void clearDownloads() {
        auto& manager = MediaCacheManager::manager();
        manager.reset();
        manager.getCacheData();
        const auto tasks = manager.downLoadArray();
        for (const auto& task : tasks)
            manager.downloadCancelWithModel(task);
        manager.reset();
        manager.setLimitCacheTime(0, 0);
        QCoreApplication::processEvents();
    }

public:
    // A row as the engine writes it; a progress of 100 makes it finished.
    static store::CacheMediaRow row(const QString& title, qint64 episode, qint64 status,
                                    double progress, double sizeMb = 0) {
        store::CacheMediaRow r;
        r.vod_mediaTitle = title;
        r.vod_title = title + QStringLiteral(" 第%1集").arg(episode);
        r.vod_id = QString::number(qHash(title) % 100000);
        r.downUrl = QStringLiteral("http://127.0.0.1:9/%1/%2/index.m3u8")
                        .arg(QString::number(qHash(title)), QString::number(episode));
        r.taskStatus = status;
        r.progress = progress;
        r.isok = progress >= 100;
        r.fileSize = sizeMb;
        r.mediaIndex = episode;
        r.localPlayUrl = r.isok ? QStringLiteral("http://127.0.0.1/%1/movie.m3u8").arg(episode)
                                : QStringLiteral("default");
        return r;
    }

    // Writes the rows and has the manager load them, as at a start; a finished one has its
    // folder, as the engine leaves it.
    static void loadRows(const std::vector<store::CacheMediaRow>& rows) {
        for (const auto& r : rows) {
            store::QRXDao::dao().insertCacheModelWithModel(r);
            if (r.isok)
                QDir().mkpath(DownloadPaths::folderPath(r.vod_title));
        }
        MediaCacheManager::manager().getCacheData();
    }

    static std::shared_ptr<CacheModel> task(const store::CacheMediaRow& r) {
        return CacheModel::fromRecord(r);
    }

protected:
    // The home, opened as a routing record naming it opens it.
    MyCacheMediaHomeViewController& openHome() {
        if (!window)
            showShell();
        VazAvaVud::defaultObj().pushSomthingPageWithVcName(
            QStringLiteral("MyCacheMediaHomeViewController"), QJsonValue(), QString(), true, false);
        settleRows();
        auto* home =
            dynamic_cast<MyCacheMediaHomeViewController*>(selectedNav().topViewController());
        EXPECT_NE(home, nullptr);
        return *home;
    }

    // A download list of `tasks` pushed on the selected stack.
    MediaCacheViewController& openList(std::vector<std::shared_ptr<CacheModel>> tasks,
                                       const QString& title = QStringLiteral("长河落日")) {
        if (!window)
            showShell();
        auto list = std::dynamic_pointer_cast<MediaCacheViewController>(
            ScreenFactory::make(QStringLiteral("MediaCacheViewController")));
        EXPECT_NE(list, nullptr);
        list->setDataArray(std::move(tasks));
        list->setQztitle(title);
        list->setHidesBottomBarWhenPushed(true);
        selectedNav().pushViewController(list, false);
        settleRows();
        return *list;
    }

    // Lets animations finish, then the rows fill themselves (one main-queue turn after the
    // table made them).
    void settleRows(std::int64_t ms = 1000) {
        settle(ms);
        QCoreApplication::processEvents();
        window->view()->layoutIfNeeded();
        QCoreApplication::processEvents();
    }

    template <class Cell> static Cell* cellAt(kit::ui::TableView& table, int row) {
        return dynamic_cast<Cell*>(table.cellForRowAtIndexPath({0, row}).get());
    }

    // Taps the middle of a row.
    void tapRow(kit::ui::TableView& table, int row) {
        const QRectF r = table.rectForRowAtIndexPath({0, row});
        window->tap(table.convertPointTo(r.center(), nullptr));
        settleRows(50);
    }

    void tapView(kit::ui::View& view) {
        window->tap(view.convertPointTo(view.bounds().center(), nullptr));
        settle(50);
    }

    // A finger drag in `steps` moves 16 ms apart on the virtual clock.
    void drag(QPointF from, QPointF to, int steps = 10) {
        window->sendTouch(kit::ui::TouchPhase::Began, from);
        for (int i = 1; i <= steps; ++i) {
            clock.clock.advance(16);
            window->sendTouch(kit::ui::TouchPhase::Moved, from + (to - from) * (double(i) / steps));
        }
        window->sendTouch(kit::ui::TouchPhase::Ended, to);
        settleRows(50);
    }

    // The alert presented over the root screen, if any.
    kit::ui::AlertController* alert() {
        auto root = kit::ui::ViewController::rootViewController(window.get());
        kit::ui::ViewController* top = root.get();
        while (top && top->presentedViewController())
            top = top->presentedViewController();
        return dynamic_cast<kit::ui::AlertController*>(top);
    }

    void answerAlert(const QString& button) {
        auto* a = alert();
        ASSERT_NE(a, nullptr);
        for (int i = 0; i < int(a->actions().size()); ++i)
            if (a->actions()[i]->title() == button) {
                kit::ui::Button* b = a->buttonForAction(i);
                ASSERT_NE(b, nullptr);
                tapView(*b);
                settle();
                return;
            }
        ADD_FAILURE() << "no button " << button.toStdString();
    }

    // Serves the event loop until `done` holds, for at most `ms` of real time (downloads run on
    // real threads and sockets).
    bool waitFor(const std::function<bool()>& done, int ms = 20000) {
        return testsupport::waitFor(done, ms);
    }

    // Settles the rows, saves the window as <build>/screenshots/download/NAME.png and returns
    // the picture.
    QImage downloadShot(const QString& name) {
        const QString folder = QStringLiteral(VELMORA_TEST_BINARY_DIR) + "/screenshots/download";
        QDir().mkpath(folder);
        settleRows();
        const QImage image = window->renderImage(2);
        EXPECT_TRUE(image.save(folder + "/" + name + ".png"));
        return image;
    }
};

} // namespace dlscreens
