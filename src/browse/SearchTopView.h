// SearchTopView: the bar above the search results: a type row (five fixed type tabs and the
// order toggle) and, below it and hidden at first, a row with one button per search order the
// server offers. It only shows the choices and reports them; the search screen filters, searches
// again and sizes the bar. A tap on the entry already selected reports nothing.
#pragma once

#include "kit/ui/View.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QString>

#include <memory>
#include <vector>

namespace kit::ui {
class Button;
class ScrollView;
} // namespace kit::ui

class SearchTopViewDelegate {
public:
    virtual ~SearchTopViewDelegate() = default;
    // The "order_val" of the order just chosen, as the order list gave it.
    virtual void searchOrderViewSelectedValue(const QJsonValue&) {}
    // true when the order row has just been hidden, false when it has just been shown.
    virtual void searchOderViewHidden(bool) {}
    // The "t_id" of the type tab just chosen ("0": all types).
    virtual void searchTypeViewSelectedValue(const QString&) {}
};

class SearchTopView : public kit::ui::View {
public:
    static constexpr double kRowHeight = 45;
    static constexpr int kOrderTagBase = 822;
    static constexpr int kTypeTagBase = 832;
    static constexpr int kToggleTag = 900;

    explicit SearchTopView(const QRectF& frame = {});
    ~SearchTopView() override;

    // Not owned; clear it before the delegate goes away.
    void setDelegate(SearchTopViewDelegate* delegate) { m_delegate = delegate; }
    // The order list (dictionaries with "order_key" and "order_val"): builds both rows and
    // selects their first entries. Given once.
    void setDataArray(const QJsonArray& orders);
    const QJsonArray& dataArray() const { return m_dataArray; }
    static const QJsonArray& typeArray();

    // Both rows back to their first entries; reports nothing, leaves the toggle alone.
    void initReset();
    void typeBtnClick(kit::ui::Button& button);
    void buttonClicked(kit::ui::Button& button);

    std::size_t curTypeSelectedIndex() const { return m_curTypeSelectedIndex; }
    std::size_t curSelectIndex() const { return m_curSelectIndex; }
    const std::vector<std::shared_ptr<kit::ui::Button>>& typeButtons() const {
        return m_typeButtons;
    }
    const std::vector<std::shared_ptr<kit::ui::Button>>& orderButtons() const {
        return m_orderButtons;
    }
    kit::ui::Button& toggleButton() { return *m_toggle; }
    kit::ui::View& findTypeView() { return *m_findTypeView; }
    kit::ui::View& findOderView() { return *m_findOderView; }
    // The line along the bottom of the bar (nullptr when the order list is empty).
    kit::ui::View* bottomLine() const { return m_bottomLine.get(); }

    void layoutSubviews() override;

private:
    void initTypeUI();
    void initOderUI();
    std::shared_ptr<kit::ui::Button> makeTab(const QString& title);

    SearchTopViewDelegate* m_delegate = nullptr;
    QJsonArray m_dataArray;
    std::size_t m_curTypeSelectedIndex = 0;
    std::size_t m_curSelectIndex = 0;
    // The bar keeps its buttons itself instead of finding them by tag: an eleventh order would
    // otherwise take the tag of the first type tab.
    std::vector<std::shared_ptr<kit::ui::Button>> m_typeButtons;
    std::vector<std::shared_ptr<kit::ui::Button>> m_orderButtons;
    std::shared_ptr<kit::ui::Button> m_toggle;
    std::shared_ptr<kit::ui::View> m_findTypeView;
    std::shared_ptr<kit::ui::View> m_findOderView;
    std::shared_ptr<kit::ui::ScrollView> m_orderScroll;
    std::shared_ptr<kit::ui::View> m_bottomLine;
};
