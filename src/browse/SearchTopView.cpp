// The search results' filter bar.
#include "browse/SearchTopView.h"

#include "browse/HomeGeometry.h"
#include "kit/ui/Button.h"
#include "kit/ui/Fonts.h"
#include "kit/ui/Resources.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/TextLayout.h"
#include "util/Tools.h"
#include "util/UIColor.h"

#include <QJsonObject>

#include <cmath>

using namespace kit::ui;

namespace {
// A 27-high tab in a 45-high row leaves (45 - 27) / 2 = 9 above and below it, the same as the gap
// between tabs.
constexpr double kTabHeight = 27;
constexpr double kTabGap = 9;
constexpr double kLeft = 12;

QFont tabFont() {
    return Fonts::named(QStringLiteral("PingFangSC-Medium"), 15);
}

// Measures the title with the same font the tab draws it in. The 1e6 limit is far wider than a tab
// title, so the result is the natural width of one line; rounding up keeps a fraction from cutting
// off the last character.
double titleWidth(const QString& title) {
    TextLayout layout;
    layout.set(AttributedText(title), tabFont(), Qt::black, Qt::AlignLeft, 1);
    return std::ceil(layout.sizeFor(1e6).width());
}
} // namespace

SearchTopView::SearchTopView(const QRectF& frame) : View(frame) {
    setBackgroundColor(Qt::white);
}

SearchTopView::~SearchTopView() = default;

// Built on the first call and shared by all bars afterwards. The order matters: a tab's position
// is also its index here, which typeBtnClick uses to find the "t_id", and the first entry is the
// one initReset selects.
const QJsonArray& SearchTopView::typeArray() {
    static const QJsonArray types{
        QJsonObject{{"title", QStringLiteral("全部")}, {"t_id", "0"}},
        QJsonObject{{"title", QStringLiteral("电影")}, {"t_id", "1"}},
        QJsonObject{{"title", QStringLiteral("电视剧")}, {"t_id", "2"}},
        QJsonObject{{"title", QStringLiteral("综艺")}, {"t_id", "3"}},
        QJsonObject{{"title", QStringLiteral("动漫")}, {"t_id", "4"}},
    };
    return types;
}

// The order list is stored first because initOderUI reads it, and initReset comes last because it
// selects among the buttons the two rows have just made. Both rows append to their button lists
// and add new subviews.
void SearchTopView::setDataArray(const QJsonArray& orders) {
    m_dataArray = orders;
    initTypeUI();
    initOderUI();
    initReset();
}

// Gives a tab its look and size but no place: the caller reads the width back from the bounds and
// sets the frame, the tag and the tap action.
std::shared_ptr<Button> SearchTopView::makeTab(const QString& title) {
    auto button = std::make_shared<Button>();
    button->setTitle(title);
    button->setFont(tabFont());
    button->setTitleColor(UIColor::hexString(QStringLiteral("666666")), Normal);
    button->setTitleColor(Qt::white, Selected);
    const QSizeF size(51, kTabHeight);
    button->setBackgroundImage(Tools::createImageWithColor(Qt::white, size), Normal);
    button->setBackgroundImage(
        Tools::createImageWithColor(UIColor::hexString(QStringLiteral("ffad43")), size), Selected);
    // Half the height, 13.5, makes the ends fully round; without clipping, the background image
    // would keep its square corners.
    button->setCornerRadius(kTabHeight / 2);
    button->setClipsToBounds(true);
    // The 22 is padding around the text: a title 30 wide makes a tab 52 wide.
    button->setBounds(QRectF(0, 0, titleWidth(title) + 22, kTabHeight));
    return button;
}

void SearchTopView::initTypeUI() {
    const double w = HomeGeometry::screenWidth();
    m_findTypeView = std::make_shared<View>(QRectF(kLeft, 0, w - kLeft, kRowHeight));
    addSubview(m_findTypeView);
    // Left edge of the next tab. A first tab 52 wide ends at 52, so the second starts at 52 + 9 =
    // 61.
    double x = 0;
    const QJsonArray& types = typeArray();
    for (qsizetype i = 0; i < types.size(); ++i) {
        auto tab = makeTab(types.at(i).toObject().value("title").toString());
        tab->setTag(kTypeTagBase + int(i));
        tab->setFrame(QRectF(x, (kRowHeight - kTabHeight) / 2, tab->bounds().width(), kTabHeight));
        tab->addTarget(ControlEvent::TouchUpInside,
                       [this](Control& c) { typeBtnClick(static_cast<Button&>(c)); });
        x = tab->frame().right() + kTabGap;
        m_findTypeView->addSubview(tab);
        m_typeButtons.push_back(tab);
    }
    // The row itself starts 12 from the screen's left, so x = w - 51 inside it is w - 39 on the
    // screen, and the 27-wide toggle ends at w - 12, matching the left margin.
    m_toggle = std::make_shared<Button>(
        QRectF(w - 51, (kRowHeight - kTabHeight) / 2, kTabHeight, kTabHeight));
    m_toggle->setTag(kToggleTag);
    m_toggle->setImage(Resources::image(QStringLiteral("search_typeWord_default")), Normal);
    m_toggle->setImage(Resources::image(QStringLiteral("search_typeWord_selected")), Selected);
    // White in both states, unlike the tabs: only the icon shows whether the toggle is on. It is
    // added after the tabs, so it covers any tab that reaches this far.
    const QImage white = Tools::createImageWithColor(Qt::white, QSizeF(51, kTabHeight));
    m_toggle->setBackgroundImage(white, Normal);
    m_toggle->setBackgroundImage(white, Selected);
    m_toggle->addTarget(ControlEvent::TouchUpInside,
                        [this](Control& c) { typeBtnClick(static_cast<Button&>(c)); });
    m_findTypeView->addSubview(m_toggle);
}

void SearchTopView::initOderUI() {
    // A bar that has no size yet falls back to the screen's width, so the row does not come out
    // with a negative width.
    const double w = bounds().width() > 0 ? bounds().width() : HomeGeometry::screenWidth();
    m_findOderView = std::make_shared<View>(QRectF(kLeft, kRowHeight, w - kLeft, kRowHeight));
    // Has to agree with the toggle, which starts unselected; typeBtnClick derives one from the
    // other.
    m_findOderView->setHidden(true);
    addSubview(m_findOderView);
    m_orderScroll = std::make_shared<ScrollView>(m_findOderView->bounds());
    m_orderScroll->setShowsHorizontalScrollIndicator(false);
    m_findOderView->addSubview(m_orderScroll);
    double x = 0;
    for (qsizetype i = 0; i < m_dataArray.size(); ++i) {
        auto button = makeTab(m_dataArray.at(i).toObject().value("order_key").toString());
        button->setTag(kOrderTagBase + int(i));
        button->setFrame(
            QRectF(x, (kRowHeight - kTabHeight) / 2, button->bounds().width(), kTabHeight));
        button->addTarget(ControlEvent::TouchUpInside,
                          [this](Control& c) { buttonClicked(static_cast<Button&>(c)); });
        // After the last button x lies one gap too far. The content width below takes off that 9
        // and adds 12 as an end margin: a last button ending at 400 leaves x at 409 and gives 412.
        x = button->frame().right() + kTabGap;
        m_orderScroll->addSubview(button);
        m_orderButtons.push_back(button);
    }
    // Wider than the row: it scrolls sideways.
    m_orderScroll->setContentSize(QSizeF(std::max(0.0, x - kTabGap + kLeft), kRowHeight));
    if (!m_dataArray.isEmpty()) {
        m_bottomLine = std::make_shared<View>(QRectF(0, bounds().height() - 1, w, 1));
        m_bottomLine->setBackgroundColor(UIColor::hexString(QStringLiteral("f2f2f2")));
        addSubview(m_bottomLine);
    }
}

void SearchTopView::layoutSubviews() {
    View::layoutSubviews();
    // The bar is 45 or 90 high as the screen sizes it; the line follows its bottom edge.
    if (m_bottomLine)
        m_bottomLine->setFrame(QRectF(0, bounds().height() - 1, bounds().width(), 1));
}

void SearchTopView::initReset() {
    // The server may offer no orders, and front() on an empty list is undefined.
    if (!m_orderButtons.empty()) {
        for (auto& b : m_orderButtons)
            b->setSelected(false);
        m_curSelectIndex = 0;
        m_orderButtons.front()->setSelected(true);
    }
    for (auto& b : m_typeButtons)
        b->setSelected(false);
    m_curTypeSelectedIndex = 0;
    if (!m_typeButtons.empty())
        m_typeButtons.front()->setSelected(true);
}

// Serves the type tabs and the toggle alike. The toggle is handled first and returns, as it has no
// entry in typeArray.
void SearchTopView::typeBtnClick(Button& button) {
    if (&button == m_toggle.get()) {
        m_toggle->setSelected(!m_toggle->isSelected());
        const bool hidden = !m_toggle->isSelected();
        m_findOderView->setHidden(hidden);
        if (m_delegate)
            m_delegate->searchOderViewHidden(hidden);
        return;
    }
    std::size_t index = 0;
    while (index < m_typeButtons.size() && m_typeButtons[index].get() != &button)
        ++index;
    // Reaching the end means the button is not one of the tabs.
    if (index == m_typeButtons.size() || index == m_curTypeSelectedIndex)
        return;
    const QString tId = typeArray().at(qsizetype(index)).toObject().value("t_id").toString();
    // The index and the highlight are settled before the delegate hears of the tap, so a delegate
    // that reads the index or calls initReset from its callback works on the new state, and
    // nothing here overwrites it afterwards.
    m_curTypeSelectedIndex = index;
    for (auto& b : m_typeButtons)
        b->setSelected(false);
    button.setSelected(true);
    if (m_delegate)
        m_delegate->searchTypeViewSelectedValue(tId);
}

void SearchTopView::buttonClicked(Button& button) {
    std::size_t index = 0;
    while (index < m_orderButtons.size() && m_orderButtons[index].get() != &button)
        ++index;
    // As for the types, an unknown button or the current order changes nothing.
    if (index == m_orderButtons.size() || index == m_curSelectIndex)
        return;
    m_curSelectIndex = index;
    for (auto& b : m_orderButtons)
        b->setSelected(false);
    button.setSelected(true);
    // initOderUI made one button per entry in list order, so the button's index is also the
    // entry's. The value goes out as JSON, whether number or string.
    if (m_delegate)
        m_delegate->searchOrderViewSelectedValue(
            m_dataArray.at(qsizetype(index)).toObject().value("order_val"));
}
