// UserLookViewController: the follows and fans pager: two titles ("我的关注"/"我的粉丝" for the
// signed-in user, "Ta的关注"/"Ta的粉丝" for others) over two swipeable lists, opened on the page
// `indexCate` names ("1" follows, anything else fans).
#pragma once

#include "app/QRXBaseViewController.h"
#include "model/MediaUserModel.h"

#include <memory>
#include <vector>

namespace kit::ui {
class Button;
class PageContentView;
} // namespace kit::ui

class LookListViewController;

class UserLookViewController : public QRXBaseViewController {
public:
    QString className() const override { return QStringLiteral("UserLookViewController"); }

    QString indexCate() const { return m_indexCate; }
    void setIndexCate(const QString& indexCate) { m_indexCate = indexCate; }
    model::MediaUserModelPtr mediaUserModel() const { return m_mediaUserModel; }
    void setMediaUserModel(model::MediaUserModelPtr user) { m_mediaUserModel = std::move(user); }
    // "indexCate", "userId", "userType" and "isSelf" (screens that open the pager by name); a
    // user id that is the signed-in user's also makes the lists the own ones.
    bool setRoutedValue(const QString& field, const QJsonValue& value) override;

    void viewDidLoad() override;
    void initUI();
    void setBtnSelected(bool selected, kit::ui::Button& button);
    void lookBtnClick();
    void fanBtnClick();

    kit::ui::Button& lookBtn();
    kit::ui::Button& fanBtn();
    const std::vector<std::shared_ptr<LookListViewController>>& childAr() const {
        return m_childAr;
    }
    kit::ui::PageContentView& pageContentView() { return *m_pageContentView; }
    std::vector<kit::ui::ViewController*> childrenForAppearance() const override;

private:
    QString m_indexCate = QStringLiteral("1");
    model::MediaUserModelPtr m_mediaUserModel;
    std::shared_ptr<kit::ui::Button> m_lookBtn;
    std::shared_ptr<kit::ui::Button> m_fanBtn;
    std::vector<std::shared_ptr<LookListViewController>> m_childAr;
    std::shared_ptr<kit::ui::PageContentView> m_pageContentView;
};
