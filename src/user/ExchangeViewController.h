// ExchangeViewController: "兑换中心": trades successful invitations for months of privileged
// membership. Two tabs share one list: the offers (each with an exchange button coloured by the
// user's invitation count) and the user's exchange records, paged by 30 with a load-more footer.
// An exchange is confirmed in an alert; its result is always announced, by the backend's overlay
// picture or by a toast.
#pragma once

#include "app/QRXBaseViewController.h"
#include "kit/ui/TableView.h"
#include "user/ExchangerConverTableViewCell.h"

#include <memory>
#include <vector>

class ConverDetailModel;
class ConverModel;
namespace kit::ui {
class Button;
class Label;
class LoadMoreFooter;
} // namespace kit::ui

class ExchangeViewController : public QRXBaseViewController,
                               public ExchangeConverDelegate,
                               private kit::ui::TableViewDataSource,
                               private kit::ui::TableViewDelegate {
public:
    static constexpr long kPageSize = 30;

    ~ExchangeViewController() override;
    QString className() const override { return QStringLiteral("ExchangeViewController"); }
    void viewDidLoad() override;

    void firstBtnClick();
    void secondBtnClick();
    void footerRefreshAction();
    void converBtnClickWithModel(const std::shared_ptr<ConverModel>& model) override;
    // Refreshes the invitation count from the current user.
    void initUI();

    const std::vector<std::shared_ptr<ConverModel>>& firstDataArray() const {
        return m_firstDataArray;
    }
    const std::vector<std::shared_ptr<ConverDetailModel>>& secondDataArray() const {
        return m_secondDataArray;
    }
    long curPage() const { return m_curPage; }
    int curIndex() const { return m_curIndex; }
    kit::ui::View& topBgView() { return *m_topBgView; }
    kit::ui::Label& sahreCountLabel() { return *m_sahreCountLabel; }
    kit::ui::View& firstView() { return *m_firstView; }
    kit::ui::Button& firstBtn() { return *m_firstBtn; }
    kit::ui::View& firstControl() { return *m_firstControl; }
    kit::ui::View& secondView() { return *m_secondView; }
    kit::ui::Button& secondBtn() { return *m_secondBtn; }
    kit::ui::View& secondControl() { return *m_secondControl; }
    kit::ui::TableView& tableView() { return *m_tableView; }
    // The load-more footer while the records tab shows, else nullptr.
    kit::ui::LoadMoreFooter* footer() const { return m_footer.get(); }

private:
    void showFirst();
    void showSecond();
    void getConverData();
    void getDetailData();
    void announce(const QString& picture, const QString& closePicture, const QString& vipTime);
    void updateFooterVisibility();

    int numberOfRowsInSection(kit::ui::TableView&, int) override;
    std::shared_ptr<kit::ui::TableViewCell> cellForRowAtIndexPath(kit::ui::TableView&,
                                                                  kit::ui::IndexPath) override;
    std::optional<double> heightForRowAtIndexPath(kit::ui::TableView&, kit::ui::IndexPath) override;

    std::vector<std::shared_ptr<ConverModel>> m_firstDataArray;
    std::vector<std::shared_ptr<ConverDetailModel>> m_secondDataArray;
    long m_curPage = 1;
    int m_curIndex = 1;
    std::shared_ptr<kit::ui::View> m_topBgView;
    std::shared_ptr<kit::ui::Label> m_shareTitleLabel;
    std::shared_ptr<kit::ui::Label> m_sahreCountLabel;
    std::shared_ptr<kit::ui::View> m_firstView;
    std::shared_ptr<kit::ui::Button> m_firstBtn;
    std::shared_ptr<kit::ui::View> m_firstControl;
    std::shared_ptr<kit::ui::View> m_secondView;
    std::shared_ptr<kit::ui::Button> m_secondBtn;
    std::shared_ptr<kit::ui::View> m_secondControl;
    std::shared_ptr<kit::ui::View> m_exContentView;
    std::shared_ptr<kit::ui::TableView> m_tableView;
    std::shared_ptr<kit::ui::LoadMoreFooter> m_footer;
};
