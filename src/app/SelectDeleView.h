// SelectDeleView: the two-button bar list screens show while a list is edited: select-all on the
// left, delete on the right with the selection's count in its title. It reports taps to its
// delegate, which decides what they mean.
#pragma once

#include "kit/ui/View.h"

#include <QJsonArray>

#include <memory>

namespace kit::ui {
class Button;
} // namespace kit::ui

// A select-all tap sends (true, false), a delete tap (false, true).
class SelectALlDelegate {
public:
    virtual ~SelectALlDelegate() = default;
    virtual void initSelectViewClickSelectAll(bool selectAll, bool cancel) = 0;
};

class SelectDeleView : public kit::ui::View {
public:
    explicit SelectDeleView(const QRectF& frame);

    void setDelegate(std::weak_ptr<SelectALlDelegate> delegate) {
        m_delegate = std::move(delegate);
    }
    // The selection; the delete button follows it one main-queue turn later, reading the count
    // then.
    QJsonArray selectdArray() const { return m_selectdArray; }
    void setSelectdArray(const QJsonArray& selection);
    bool selectedAll() const { return m_selectedAll; }
    void setSelectedAll(bool selected);

    kit::ui::Button& selectAllBtn() { return *m_selectAllBtn; }
    kit::ui::Button& deleAllBtn() { return *m_deleAllBtn; }

    void selectAllBtnClick();
    void deltBtnClick();

private:
    void updateDeleteButton();

    std::weak_ptr<SelectALlDelegate> m_delegate;
    QJsonArray m_selectdArray;
    bool m_selectedAll = false;
    std::shared_ptr<kit::ui::Button> m_selectAllBtn;
    std::shared_ptr<kit::ui::Button> m_deleAllBtn;
};
