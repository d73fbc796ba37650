// AlertListView: see AlertListView.h. The card: 300 points wide, a 50-point title, five rows of
// receivers, and the two buttons side by side under a hairline.
#include "player/AlertListView.h"

#include "kit/core/DispatchQueue.h"
#include "kit/core/Timer.h"
#include "kit/ui/Button.h"
#include "kit/ui/Fonts.h"
#include "kit/ui/Label.h"
#include "player/AlertLinkListTableViewCell.h"
#include "player/LBLinkManager.h"
#include "util/ListItem.h"
#include "util/Tools.h"
#include "util/UIColor.h"

using kit::ui::IndexPath;

namespace {
// The stacked parts add up to the card's height: 50 + 5 * 46 + 0.5 + 48 = 328.5 points. The
// constructor places the parts and layoutSubviews() sizes the card from the same constants, so
// changing one moves both.
constexpr double kCardWidth = 300;
constexpr double kTitleHeight = 50;
constexpr double kContentHeight = 5 * AlertListView::kRowHeight;
constexpr double kButtonsHeight = 48;
} // namespace

AlertListView::AlertListView(const QRectF& frame) : kit::ui::View(frame) {
    setBackgroundColor(UIColor::hexString(QStringLiteral("000000"), 0.5));
    m_cardView = std::make_shared<kit::ui::View>();
    m_cardView->setBackgroundColor(Qt::white);
    m_cardView->setCornerRadius(8);
    m_cardView->setClipsToBounds(true);
    addSubview(m_cardView);

    m_titleLabel = std::make_shared<kit::ui::Label>(QRectF(0, 0, kCardWidth, kTitleHeight));
    m_titleLabel->setText(QStringLiteral("选择投屏设备"));
    m_titleLabel->setTextAlignment(Qt::AlignCenter);
    m_titleLabel->setTextColor(UIColor::hexString(QStringLiteral("333333")));
    m_titleLabel->setFont(kit::ui::Fonts::named(QStringLiteral("PingFangSC-Medium"), 16));
    m_cardView->addSubview(m_titleLabel);

    m_contentView =
        std::make_shared<kit::ui::View>(QRectF(0, kTitleHeight, kCardWidth, kContentHeight));
    m_cardView->addSubview(m_contentView);

    auto line =
        std::make_shared<kit::ui::View>(QRectF(0, kTitleHeight + kContentHeight, kCardWidth, 0.5));
    line->setBackgroundColor(UIColor::hexString(QStringLiteral("e5e5e5")));
    m_cardView->addSubview(line);
    // The buttons start under the hairline, at 50 + 230 + 0.5 = 280.5. Each takes half the card's
    // width, 150 points, so x is 0 for help and 150 for cancel.
    const double buttonsTop = kTitleHeight + kContentHeight + 0.5;
    auto makeButton = [&](const QString& title, const QString& colour, double x) {
        auto button = std::make_shared<kit::ui::Button>(
            QRectF(x, buttonsTop, kCardWidth / 2, kButtonsHeight));
        button->setTitle(title);
        button->setTitleColor(UIColor::hexString(colour));
        button->setFont(kit::ui::Fonts::named(QStringLiteral("PingFangSC-Regular"), 15));
        m_cardView->addSubview(button);
        return button;
    };
    m_helpBtn = makeButton(QStringLiteral("投屏帮助"), QStringLiteral("ffad43"), 0);
    m_cancelBtn = makeButton(QStringLiteral("取消"), QStringLiteral("666666"), kCardWidth / 2);
    m_helpBtn->addTarget(kit::ui::ControlEvent::TouchUpInside,
                         [this](kit::ui::Control&) { linkHelpBtnClick(); });
    m_cancelBtn->addTarget(kit::ui::ControlEvent::TouchUpInside,
                           [this](kit::ui::Control&) { cancelBtnCluck(); });
    // Added after the buttons so that it draws over their shared edge. It is inset 10 points at
    // both ends, which leaves 48 - 20 = 28 points of line.
    auto divider = std::make_shared<kit::ui::View>(
        QRectF(kCardWidth / 2, buttonsTop + 10, 0.5, kButtonsHeight - 20));
    divider->setBackgroundColor(UIColor::hexString(QStringLiteral("e5e5e5")));
    m_cardView->addSubview(divider);

    // The first tableView() call creates the table from the content view's bounds, so the content
    // view must already have its 300 by 230 frame here.
    m_contentView->addSubview(tableView().sharedFromThis());
}

// The table is shared and may outlive this view, while its data source and delegate point back
// here, so both are cleared. Cancelling the pending removal drops a callback that has nothing left
// to do.
AlertListView::~AlertListView() {
    if (m_removal)
        m_removal->cancel();
    if (m_tableView) {
        m_tableView->setDataSource(nullptr);
        m_tableView->setDelegate(nullptr);
    }
}

// Only the card is centred; its children keep the frames set in the constructor. In bounds of 375
// by 667 the card lands at x = (375 - 300) / 2 = 37.5 and y = (667 - 328.5) / 2 = 169.25.
void AlertListView::layoutSubviews() {
    kit::ui::View::layoutSubviews();
    const QSizeF size = bounds().size();
    const double h = kTitleHeight + kContentHeight + 0.5 + kButtonsHeight;
    m_cardView->setFrame(
        QRectF((size.width() - kCardWidth) / 2, (size.height() - h) / 2, kCardWidth, h));
}

// Later calls return the same table, so the data source, delegate and cell class are set up once.
// The class must be registered before cellForRowAtIndexPath() dequeues by its identifier.
kit::ui::TableView& AlertListView::tableView() {
    if (!m_tableView) {
        m_tableView = std::make_shared<kit::ui::TableView>(m_contentView->bounds());
        m_tableView->setDataSource(this);
        m_tableView->setDelegate(this);
        m_tableView->registerClass<AlertLinkListTableViewCell>(
            QString::fromLatin1(AlertLinkListTableViewCell::kReuseIdentifier));
        m_tableView->setRowHeight(kRowHeight);
        m_tableView->setSeparatorStyle(kit::ui::TableViewSeparatorStyle::None);
        m_tableView->setTableHeaderView(std::make_shared<kit::ui::View>());
        m_tableView->setTableFooterView(std::make_shared<kit::ui::View>());
    }
    return *m_tableView;
}

// The manager is looked up on first use and the pointer is kept; this view does not own it.
LBLinkManager& AlertListView::linkManager() {
    if (!m_linkManager)
        m_linkManager = &LBLinkManager::manager();
    return *m_linkManager;
}

// The table is not told, so until the owner reloads it can still ask for rows of the former list.
// The row methods below therefore check the index against the current list.
void AlertListView::setLinkServices(std::vector<kit::CastReceiverPtr> services) {
    m_linkServices = std::move(services);
}

void AlertListView::linkHelpBtnClick() {
    // cancelBtnCluck() takes the view off its superview, which may hold the last strong reference.
    // This one keeps the object alive until the delegate has been read and called.
    auto keep = sharedFromThis();
    cancelBtnCluck();
    if (auto* d = m_delegate.get())
        d->alertListViewLinkHelperBtnClick();
}

// The browser and the connection are each optional, so cancelling works before a search or a
// connection exists. Removal comes last because it may release this view.
void AlertListView::cancelBtnCluck() {
    LBLinkManager& glue = linkManager();
    if (auto* browser = glue.lelinkBrowser())
        browser->stopSearch();
    if (auto* connection = glue.lelinkConnection())
        connection->disconnect();
    removeFromSuperview();
}

void AlertListView::linkManagerLinkSuccess(const QString&) {
    // A second success restarts the wait: calls at 0 and 1500 ms remove the list once, at 3500 ms.
    // The callback holds only a weak reference, so a pending removal does not keep a closed list
    // alive.
    if (m_removal)
        m_removal->cancel();
    std::weak_ptr<kit::ui::View> weak = weak_from_this();
    m_removal = kit::OneShot::after(kLinkedRemovalMs, kit::mainQueue(), [weak] {
        if (auto self = weak.lock())
            self->removeFromSuperview();
    });
}

int AlertListView::numberOfRowsInSection(kit::ui::TableView&, int) {
    return int(m_linkServices.size());
}

std::shared_ptr<kit::ui::TableViewCell>
AlertListView::cellForRowAtIndexPath(kit::ui::TableView& table, IndexPath ip) {
    // Two cases are kept apart: a row outside the list gives no cell, while a null receiver inside
    // it gives a cell with an empty title, so the row count still matches the list.
    const kit::CastReceiverPtr* item = listItem(m_linkServices, ip.row);
    if (!item)
        return nullptr;
    auto cell = std::static_pointer_cast<AlertLinkListTableViewCell>(table.dequeueReusableCell(
        QString::fromLatin1(AlertLinkListTableViewCell::kReuseIdentifier), ip));
    cell->titleLabel().setText(*item ? (*item)->displayName() : QString());
    return cell;
}

void AlertListView::didSelectRowAtIndexPath(kit::ui::TableView& table, IndexPath ip) {
    // A row that no longer exists in the current list is ignored before the progress indicator
    // goes up, so no indicator appears without a connection attempt.
    if (ip.row < 0 || ip.row >= int(m_linkServices.size()))
        return;
    Tools::showHUD();
    linkManager().connectionLBLinkWithService(m_linkServices[std::size_t(ip.row)]);
    // The table may have no cell for the row, hence the check. The mark shows the choice, not a
    // finished connection, and didDeselectRowAtIndexPath() takes it off when another row is
    // chosen.
    if (auto cell = table.cellForRowAtIndexPath(ip))
        cell->setSelected(true);
}

void AlertListView::didDeselectRowAtIndexPath(kit::ui::TableView& table, IndexPath ip) {
    if (auto cell = table.cellForRowAtIndexPath(ip))
        cell->setSelected(false);
}
