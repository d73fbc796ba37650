// VerLinkOptionView: see VerLinkOptionView.h.
#include "player/VerLinkOptionView.h"

#include "kit/core/DispatchQueue.h"
#include "kit/core/Timer.h"
#include "kit/ui/Fonts.h"
#include "kit/ui/Label.h"
#include "kit/ui/TapGestureRecognizer.h"
#include "kit/ui/Window.h"
#include "player/LBLinkManager.h"
#include "util/ListItem.h"
#include "util/Tools.h"
#include "util/UIColor.h"

using kit::ui::IndexPath;

// Shows a list of cast receivers in a dark right-hand column and turns a tapped row into a
// connection request. The receivers are handed in by the owner and kept in a vector that the table
// reads through this view, its data source and delegate. A tap looks the receiver up in that
// vector, passes it to the link manager and starts a short timer that removes the view. Tapping
// the clear left area removes it at once.
VerLinkOptionView::VerLinkOptionView(const QRectF& frame) : kit::ui::View(frame) {
    initUI();
}

VerLinkOptionView::~VerLinkOptionView() {
    // A pending close is cancelled, and the shared table is cut off from this view, to which it
    // holds raw pointers.
    if (m_dismiss)
        m_dismiss->cancel();
    m_tableView->setDataSource(nullptr);
    m_tableView->setDelegate(nullptr);
}

void VerLinkOptionView::initUI() {
    m_leftSubview = std::make_shared<kit::ui::View>();
    m_leftSubview->setBackgroundColor(Qt::transparent);
    auto tap = std::make_shared<kit::ui::TapGestureRecognizer>(
        [this](kit::ui::GestureRecognizer&) { tapGesture(); });
    // The recogniser sits on the left area only, so taps in the column reach the table and do not
    // close the view.
    tap->attach(*m_leftSubview);
    addSubview(m_leftSubview);

    m_rightSubview = std::make_shared<kit::ui::View>();
    m_rightSubview->setBackgroundColor(UIColor::hexString(QStringLiteral("000000"), 0.7));
    addSubview(m_rightSubview);

    // The 15-point line is taller than its 15-point slot (12, 27, 150, 15): the label keeps the
    // slot's midline with a line's height, since our labels never draw outside their bounds.
    m_titleLabel = std::make_shared<kit::ui::Label>(QRectF(12, 24, 150, 21));
    m_titleLabel->setText(QStringLiteral("请选择投屏设备"));
    m_titleLabel->setTextColor(UIColor::hexString(QStringLiteral("ffffff")));
    m_titleLabel->setFont(kit::ui::Fonts::named(QStringLiteral("PingFangSC-Medium"), 15));
    m_rightSubview->addSubview(m_titleLabel);

    // The line covers 63 to 64, and the table starts at 74, which leaves 10 points between them.
    // The table's top is repeated in layoutSubviews, so both places have to change together.
    m_lineView = std::make_shared<kit::ui::View>(QRectF(0, 63, kColumnWidth, 1));
    m_lineView->setBackgroundColor(UIColor::hexString(QStringLiteral("f3f3f3"), 0.3));
    m_rightSubview->addSubview(m_lineView);

    m_tableView = std::make_shared<kit::ui::TableView>(
        QRectF(0, 74, kColumnWidth, std::max(0.0, frame().height() - 74)));
    m_tableView->setBackgroundColor(Qt::transparent);
    m_tableView->setSeparatorStyle(kit::ui::TableViewSeparatorStyle::None);
    m_tableView->setRowHeight(46);
    m_tableView->setTableHeaderView(std::make_shared<kit::ui::View>());
    m_tableView->setTableFooterView(std::make_shared<kit::ui::View>());
    // The cell class must be registered under this identifier before the table asks for rows,
    // because cellForRowAtIndexPath dequeues by it.
    m_tableView->registerClass<kit::ui::TableViewCell>(QString::fromLatin1(kReuseIdentifier));
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);
    m_rightSubview->addSubview(m_tableView);
}

void VerLinkOptionView::layoutSubviews() {
    kit::ui::View::layoutSubviews();
    const QSizeF size = bounds().size();
    // The column keeps its full 330 points and the clear area gets what is left: 812 points wide
    // gives 482 for the tap area. The table height follows the view: 375 points high gives 375 -
    // 74 = 301, and the lower bound keeps it from turning negative in a very low view.
    const double left = std::max(0.0, size.width() - kColumnWidth);
    m_leftSubview->setFrame(QRectF(0, 0, left, size.height()));
    m_rightSubview->setFrame(QRectF(left, 0, kColumnWidth, size.height()));
    m_tableView->setFrame(QRectF(0, 74, kColumnWidth, std::max(0.0, size.height() - 74)));
}

void VerLinkOptionView::didMoveToWindow() {
    kit::ui::View::didMoveToWindow();
    // Leaving a window also ends up here, with a null window, and is ignored.
    if (window())
        kit::ui::installGestures(*window());
}

void VerLinkOptionView::setLinkServices(std::vector<kit::CastReceiverPtr> services) {
    // The table is not told about the change, so until the owner reloads it, it may still show
    // rows of the previous list. The row checks in the two methods below cover an index that no
    // longer fits.
    m_linkServices = std::move(services);
}

LBLinkManager& VerLinkOptionView::linkManager() {
    // The shared manager is looked up on first use and then remembered, so building the view does
    // not touch it. The pointer is not owned.
    if (!m_linkManager)
        m_linkManager = &LBLinkManager::manager();
    return *m_linkManager;
}

void VerLinkOptionView::dissmissFromSubview() {
    removeFromSuperview();
}

int VerLinkOptionView::numberOfRowsInSection(kit::ui::TableView&, int) {
    return int(m_linkServices.size());
}

std::shared_ptr<kit::ui::TableViewCell>
VerLinkOptionView::cellForRowAtIndexPath(kit::ui::TableView& table, IndexPath ip) {
    const kit::CastReceiverPtr* item = listItem(m_linkServices, ip.row);
    // A row past the end of the list gets no cell, while a null receiver inside the list still
    // gets one with empty text, which keeps the rows in step with the vector.
    if (!item)
        return nullptr;
    auto cell = table.dequeueReusableCell(QString::fromLatin1(kReuseIdentifier), ip);
    cell->setBackgroundColor(Qt::transparent);
    cell->setSelectionStyle(kit::ui::TableViewCellSelectionStyle::None);
    kit::ui::Label& text = cell->textLabel();
    text.setTextColor(UIColor::hexString(QStringLiteral("ffffff")));
    text.setFont(kit::ui::Fonts::named(QStringLiteral("PingFangSC-Medium"), 14));
    text.setText(*item ? (*item)->displayName() : QString());
    return cell;
}

void VerLinkOptionView::didSelectRowAtIndexPath(kit::ui::TableView&, IndexPath ip) {
    // The tapped row can come from a longer list that has since been replaced, so it is checked
    // against the current one.
    if (ip.row < 0 || ip.row >= int(m_linkServices.size()))
        return;
    // The copied pointer keeps the receiver alive even if the connection call leads to a new list
    // being set.
    const kit::CastReceiverPtr receiver = m_linkServices[std::size_t(ip.row)];
    Tools::showHUD();
    linkManager().connectionLBLinkWithService(receiver);
    // A second tap within the 100 ms starts the wait again, so one close follows the last tap.
    if (m_dismiss)
        m_dismiss->cancel();
    // The weak reference lets the view go away before the timer fires; the step then does nothing.
    std::weak_ptr<kit::ui::View> weak = weak_from_this();
    m_dismiss = kit::OneShot::after(100, kit::mainQueue(), [weak] {
        if (auto self = std::static_pointer_cast<VerLinkOptionView>(weak.lock()))
            self->dissmissFromSubview();
    });
}
