// The binding sheet's area panel.
#include "user/MediaPlayerBottomSelectAreaView.h"

#include "app/AppNotifications.h"
#include "kit/core/DispatchQueue.h"
#include "user/SheetPanelParts.h"
#include "util/UIColor.h"

using namespace kit::ui;

MediaPlayerBottomSelectAreaView::MediaPlayerBottomSelectAreaView(const QRectF& frame)
    : View(frame) {
    setBackgroundColor(UIColor::hexString("ffffff"));
    const double w = frame.width();
    SheetPanelParts::addHeader(*this, w, QStringLiteral("选择国家和地区"), &m_backBtn, &m_closeBtn);
    m_backBtn->addTarget(ControlEvent::TouchUpInside, [this](Control&) { leftBtnClick(); });
    m_closeBtn->addTarget(ControlEvent::TouchUpInside, [this](Control&) { closeBtnClick(); });
    m_contentView = std::make_shared<View>(QRectF(0, 48.5, w, frame.height() - 48.5));
    addSubview(m_contentView);

    TableView& table = tableView();
    m_contentView->addSubview(m_tableView);
    m_rows.dataArray = PhoneBinding::loadAreaList();
    table.reloadData();
    m_observations.observe(AppNotification::bottomViewCloseBtnClick, [this] { removePanel(); });
}

MediaPlayerBottomSelectAreaView::~MediaPlayerBottomSelectAreaView() {
    if (m_tableView) {
        m_tableView->setDataSource(nullptr);
        m_tableView->setDelegate(nullptr);
    }
}

TableView& MediaPlayerBottomSelectAreaView::tableView() {
    if (!m_tableView) {
        m_tableView = std::make_shared<TableView>(
            QRectF(QPointF(0, 0), m_contentView->bounds().size()), TableViewStyle::Plain);
        m_tableView->setRowHeight(60);
        m_rows.attach(*m_tableView);
        m_tableView->setDelegate(this);
    }
    return *m_tableView;
}

void MediaPlayerBottomSelectAreaView::didSelectRowAtIndexPath(TableView& table, IndexPath index) {
    table.deselectRowAtIndexPath(index, false);
    // The table is still inside its touch handling when the panel goes: it lives until the
    // main queue's next turn.
    kit::onMain([table = m_tableView] {});
    auto keep = sharedFromThis();
    if (auto delegate = m_delegate.lock())
        delegate->meidaPlayerBottomSelectedCountryCode(m_rows.code(index.row),
                                                       m_rows.country(index.row), index.row);
    removePanel();
}

void MediaPlayerBottomSelectAreaView::leftBtnClick() {
    removePanel();
}

void MediaPlayerBottomSelectAreaView::closeBtnClick() {
    auto keep = sharedFromThis();
    removePanel();
    kit::NotificationCenter::defaultCenter().post(AppNotification::bottomViewCloseBtnClick);
}

void MediaPlayerBottomSelectAreaView::removePanel() {
    removeFromSuperview();
}
