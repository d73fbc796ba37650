// The country and area picker.
#include "user/AreaListViewController.h"

#include "kit/ui/Fonts.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/Screen.h"
#include "util/UIColor.h"

using namespace kit::ui;

// Shows a table of areas and reports the chosen one to a weakly held delegate before going back.
// The controller is the table's delegate, while m_rows supplies the entries and answers the
// lookups by row.
AreaListViewController::AreaListViewController() = default;

AreaListViewController::~AreaListViewController() {
    // The table is shared and may outlive this object, so its links back are cut here. It is null
    // if the view was never loaded.
    if (m_tableView) {
        m_tableView->setDataSource(nullptr);
        m_tableView->setDelegate(nullptr);
    }
}

void AreaListViewController::viewDidLoad() {
    QRXBaseViewController::viewDidLoad();
    setQztitle(QStringLiteral("国家和地区"));
    view()->setBackgroundColor(UIColor::hexString("ffffff"));
    const QRectF screen = Screen::mainBounds();
    const double top = navBar().frame().bottom();
    m_tableView = std::make_shared<TableView>(
        QRectF(0, top, screen.width(), screen.height() - top - Screen::homeIndicatorHeight()));
    m_rows.attach(*m_tableView);
    m_tableView->setDelegate(this);
    // The entries must be in place before reloadData, which makes the table read them.
    m_rows.dataArray = PhoneBinding::loadAreaList();
    view()->addSubview(m_tableView);
    m_tableView->reloadData();
}

void AreaListViewController::didSelectRowAtIndexPath(TableView& table, IndexPath index) {
    // The phone-binding screen keeps one picker and pushes it again, so a row left selected would
    // still be highlighted next time.
    table.deselectRowAtIndexPath(index, true);
    if (auto delegate = m_delegate.lock())
        delegate->areaListSelectedCountryCode(m_rows.code(index.row), m_rows.country(index.row),
                                              index.row);
    leftBtnClick();
}
