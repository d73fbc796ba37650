// The selection toolbar's layout, its delete-button title and its taps.
#include "app/SelectDeleView.h"

#include "kit/core/DispatchQueue.h"
#include "kit/ui/Button.h"
#include "kit/ui/Fonts.h"
#include "kit/ui/Screen.h"
#include "util/UIColor.h"

using namespace kit::ui;

// Lays out two buttons side by side and keeps the delete button's caption and colour in step with
// the selection array. A new selection is stored at once, while the caption normally follows
// through a task on the main queue. Taps go to a weakly held delegate and change nothing here, so
// the owner must answer by calling the setters.
SelectDeleView::SelectDeleView(const QRectF& frame) : View(frame) {
    const double w = Screen::mainBounds().width();
    const double h = frame.height();
    setBackgroundColor(UIColor::hexString("ffffff", 1));
    auto container = View::make<View>(QRectF(0, 0, w, h));
    addSubview(container);

    auto makeButton = [&](const QRectF& rect, const QString& title) {
        auto button = View::make<Button>(rect);
        button->setBackgroundColor(UIColor::hexString("ffffff"));
        button->setFont(Fonts::system(15));
        button->setTitle(title);
        button->setTitleColor(UIColor::hexString("666666"));
        container->addSubview(button);
        return button;
    };
    // On a 375-wide screen this button spans 0 to 187 and the delete button starts at 188, leaving
    // a one-point gap.
    m_selectAllBtn = makeButton(QRectF(0, 1, (w - 1) / 2, 52), QStringLiteral("全选"));
    m_selectAllBtn->setTitle(QStringLiteral("取消全选"), Selected);
    m_selectAllBtn->setTitleColor(UIColor::hexString("666666"), Selected);
    m_selectAllBtn->addTarget(ControlEvent::TouchUpInside,
                              [this](Control&) { selectAllBtnClick(); });
    m_deleAllBtn = makeButton(QRectF(w / 2 + 0.5, 1, w / 2, 52), QStringLiteral("删除"));
    m_deleAllBtn->addTarget(ControlEvent::TouchUpInside, [this](Control&) { deltBtnClick(); });
    // Starts with an empty selection; the buttons already show its titles.
}

void SelectDeleView::setSelectdArray(const QJsonArray& selection) {
    m_selectdArray = selection;
    std::weak_ptr<View> weak = weak_from_this();
    // A toolbar nobody holds through a shared pointer cannot be reached safely later.
    if (weak.expired()) {
        updateDeleteButton();
        return;
    }
    // Each task reads the array when it runs: setting 3 items and then 5 before the queue turns
    // queues two updates that both show 5. The weak pointer lets a task outlive the toolbar
    // harmlessly.
    kit::onMain([weak] {
        if (auto self = weak.lock())
            static_cast<SelectDeleView&>(*self).updateDeleteButton();
    });
}

void SelectDeleView::updateDeleteButton() {
    if (m_selectdArray.isEmpty()) {
        m_deleAllBtn->setTitle(QStringLiteral("删除"));
        m_deleAllBtn->setTitleColor(UIColor::hexString("666666"));
    } else {
        m_deleAllBtn->setTitle(QStringLiteral("删除(%1)").arg(m_selectdArray.size()));
        m_deleAllBtn->setTitleColor(UIColor::hexString("e47a7a"));
    }
}

void SelectDeleView::setSelectedAll(bool selected) {
    m_selectedAll = selected;
    m_selectAllBtn->setSelected(selected);
}

// Sends the same pair whether or not everything is already selected; the delegate must track which
// is meant.
void SelectDeleView::selectAllBtnClick() {
    if (auto delegate = m_delegate.lock())
        delegate->initSelectViewClickSelectAll(true, false);
}

void SelectDeleView::deltBtnClick() {
    // Tests the stored array and not the caption, so a just-emptied selection blocks the tap even
    // before the title has changed.
    if (m_selectdArray.isEmpty())
        return;
    if (auto delegate = m_delegate.lock())
        delegate->initSelectViewClickSelectAll(false, true);
}
