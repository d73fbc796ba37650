// SearchNavBarView: the bar at the top of a home category page: a rounded field that shows the
// column's hot words one after another (the first for 10 seconds, each later one for 11, then
// from the first again), a search button, and either a filter button or a history and a share
// button. The field never takes the keyboard: touching it, like every button, is reported to the
// delegate. The rotation ticks once a second on the main queue.
#pragma once

#include "kit/ui/TextField.h"
#include "kit/ui/View.h"

#include <QStringList>

#include <memory>

namespace kit {
class RepeatingTimer;
}
namespace kit::ui {
class Button;
}

class SearchNavBarView;

// All optional; the bar sends five of them (the three marked below are never sent).
class SearchNavBarViewDelegate {
public:
    virtual ~SearchNavBarViewDelegate() = default;
    virtual void searchNavBarViewShareBtnClick() {}
    virtual void searchNavBarViewVipBtnClick() {}
    virtual void searchNavBarViewSiftBtnClick() {}
    virtual void searchNavBarTextDidChange(SearchNavBarView&, const QString&) {} // never sent
    virtual void searchNavBarSearchKeyWordsClicked(const QString& /*text*/) {}
    virtual void searchNavBarSearchButtonClicked(SearchNavBarView&) {} // never sent
    virtual void searchNavBarShouldBeginEditing(const QString& /*empty*/) {}
    virtual void searchNavBarTextDidBeginEditing(SearchNavBarView&) {} // never sent
};

class SearchNavBarView : public kit::ui::View, public kit::ui::TextFieldDelegate {
public:
    static constexpr int kWordSeconds = 10;

    explicit SearchNavBarView(const QRectF& frame = {});
    ~SearchNavBarView() override;

    // Not owned: the host clears it before it goes away.
    SearchNavBarViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(SearchNavBarViewDelegate* delegate) { m_delegate = delegate; }

    void hiddenSiftBtn(bool hidden);
    QStringList dataArray() const { return m_dataArray; }
    void setDataArray(const QStringList& words) { m_dataArray = words; }
    quint64 cateNum() const { return m_cateNum; }
    // Shows the first hot word (the placeholder when there is none) and restarts the rotation.
    void setCateNum(quint64 cateNum);
    quint64 curIndex() const { return m_curIndex; }
    void startTimerWithTime(int seconds);
    void stopTimer();
    bool isRotating() const { return m_timer != nullptr; }

    void searchBtnClick();
    void siftBtnClick();
    void vipBtnClick();
    void shareBtnClick();

    kit::ui::View& contentView() { return *m_contentView; }
    kit::ui::View& searchSubView() { return *m_searchSubView; }
    kit::ui::TextField& searchTextField() { return *m_searchTextField; }
    kit::ui::Button& searchBtn() { return *m_searchBtn; }
    kit::ui::Button& siftBtn() { return *m_siftBtn; }
    kit::ui::Button& vipBtn() { return *m_vipBtn; }
    kit::ui::Button& shareBtn() { return *m_shareBtn; }

    bool textFieldShouldBeginEditing(kit::ui::TextField&) override;
    void layoutSubviews() override;

private:
    void tick();

    SearchNavBarViewDelegate* m_delegate = nullptr;
    QStringList m_dataArray;
    quint64 m_cateNum = 0;
    quint64 m_curIndex = 0;
    int m_countdown = 0;
    std::shared_ptr<kit::RepeatingTimer> m_timer;

    std::shared_ptr<kit::ui::View> m_contentView;
    std::shared_ptr<kit::ui::View> m_searchSubView;
    std::shared_ptr<kit::ui::TextField> m_searchTextField;
    std::shared_ptr<kit::ui::Button> m_searchBtn;
    std::shared_ptr<kit::ui::Button> m_siftBtn;
    std::shared_ptr<kit::ui::Button> m_vipBtn;
    std::shared_ptr<kit::ui::Button> m_shareBtn;
};
