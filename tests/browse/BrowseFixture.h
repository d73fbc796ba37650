// The fixture of the catalogue's tests: the backend shell fixture with the browse screens
// registered, and a screen with a category page fed from the backend.
#pragma once

#include "app/BackendShellFixture.h"

#include "browse/ChildHorTableViewCell.h"
#include "browse/HomeChildTableViewCell.h"
#include "browse/HomeChildViewController.h"
#include "kit/ui/ImageCache.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/TableView.h"
#include "model/HomeChildCellModel.h"
#include "support/Pixels.h"

#include <QJsonArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace browsetest {

// Whether `view` shows the picture its address brought, in the window picture `shot`: the colour
// a fifth into the view is the downloaded picture's colour a fifth into it (away from the number
// the demo pictures carry in their middle, and from rounded corners). A placeholder, an empty
// view or a view drawn elsewhere fails.
inline ::testing::AssertionResult showsItsPicture(const QImage& shot, kit::ui::ImageView& view) {
    const QUrl url = view.imageURL();
    const QImage picture = kit::ui::ImageCache::shared().cachedImage(url).first();
    if (url.isEmpty() || picture.isNull())
        return ::testing::AssertionFailure()
               << "no picture arrived for " << url.toString().toStdString();
    const QRect at = pixels::frameOf(view, shot);
    if (at.isEmpty())
        return ::testing::AssertionFailure() << "the picture's view is outside the window";
    const QColor shown = shot.pixelColor(at.left() + at.width() / 5, at.top() + at.height() / 5);
    const QColor expected = picture.pixelColor(picture.width() / 5, picture.height() / 5);
    if (!pixels::near(shown, expected, 16))
        return ::testing::AssertionFailure()
               << "shows " << shown.name().toStdString() << " where "
               << url.toString().toStdString() << " is " << expected.name().toStdString();
    return ::testing::AssertionSuccess();
}

class BrowseTest : public shelltest::BackendShellTest {
protected:
    BrowseTest() : BackendShellTest({browseScreens}) {}
    void SetUp() override;
    void TearDown() override;

    // The sections of column `pid` as the home page builds them ("title" from "type", the
    // column index as "cateIndex").
    std::vector<model::HomeChildCellModelPtr> fetchSections(const QString& pid);
    // A navigation stack in the window with the category page of column `pid` (given the
    // column's hot words), loaded.
    std::shared_ptr<HomeChildViewController> showSections(const QString& pid);
    // Taps the middle of `view` through the window.
    void tapView(kit::ui::View& view);
    // The user's mouse on the window widget: a click at `at` (window coordinates), a click on
    // the middle of `view`, and a drag held still before the release (no fling) in `moves` moves,
    // `betweenMoves` run after each (a slow drag: replies arrive while the finger is down).
    void click(const QPointF& at);
    void clickView(kit::ui::View& view);
    void mouseDrag(const QPointF& from, const QPointF& to, int moves = 10,
                   const std::function<void()>& betweenMoves = {});
    // The demo catalogue's titles.
    static QJsonArray demoTitles();
    // Restarts the backend on a copy of the demo catalogue with `titles` in its place.
    void serveTitles(const QJsonArray& titles);
    // Saves the window as <build>/screenshots/browse/NAME.png and returns the picture.
    QImage browseScreenshot(const QString& name) {
        return saveShot(QStringLiteral("browse"), name);
    }

private:
    std::unique_ptr<QTemporaryDir> m_catalogue;
};

} // namespace browsetest
