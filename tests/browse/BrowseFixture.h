// The fixture of the catalogue's tests: the shell's fixture (a fresh controller, a key window on
// the virtual clock, recorded browser and toast hooks), the local backend on 127.0.0.1 as the
// only host, the browse screens registered from their table, a clean image cache, and a screen
// with a category page fed from the backend.
#pragma once

#include "app/ShellFixture.h"

#include "BackendServer.h"
#include "browse/ChildHorTableViewCell.h"
#include "browse/HomeChildTableViewCell.h"
#include "browse/HomeChildViewController.h"
#include "kit/ui/TableView.h"
#include "model/HomeChildCellModel.h"

#include <QJsonArray>

#include <functional>
#include <vector>

namespace browsetest {

class BrowseTest : public shelltest::ShellTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The sections of column `pid` as the home page builds them ("title" from "type", the
    // column index as "cateIndex").
    std::vector<model::HomeChildCellModelPtr> fetchSections(const QString& pid);
    // A navigation stack in the window with the category page of column `pid` (given the
    // column's hot words), loaded.
    std::shared_ptr<HomeChildViewController> showSections(const QString& pid);
    // Runs the event loop until `done` or 10 s of real time (network and decoding are real).
    static bool waitFor(const std::function<bool()>& done);
    // Taps the middle of `view` through the window.
    void tapView(kit::ui::View& view);
    // Every picture of the subtree that loads from an address has arrived.
    bool picturesLoaded(kit::ui::View& root);
    // The API paths the backend saw.
    QStringList apiPaths() const;
    // Saves the window as <build>/screenshots/browse/NAME.png.
    void browseScreenshot(const QString& name);

    std::unique_ptr<backend::BackendServer> server;
    std::shared_ptr<kit::ui::NavigationController> nav;
};

} // namespace browsetest
