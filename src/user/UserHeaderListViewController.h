// UserHeaderListViewController: "头像选择": the ready-made avatars the backend offers, four to a
// row, one of which can be chosen and saved with the confirm button under the grid. The button
// reads "保存中..." exactly while the save runs.
#pragma once

#include "app/QRXBaseViewController.h"
#include "kit/ui/CollectionView.h"

#include <QJsonArray>

#include <memory>

namespace kit::ui {
class Button;
} // namespace kit::ui

class UserHeaderListViewController : public QRXBaseViewController,
                                     private kit::ui::CollectionViewDataSource,
                                     private kit::ui::CollectionViewDelegate {
public:
    UserHeaderListViewController();
    ~UserHeaderListViewController() override;
    QString className() const override { return QStringLiteral("UserHeaderListViewController"); }

    void viewDidLoad() override;
    void initData();
    void submitBtnClick();
    void updateHeader();

    const QJsonArray& dataArray() const { return m_dataArray; }
    // Empty while no avatar is chosen.
    QString picId() const { return m_picId; }
    kit::ui::CollectionView& collectionView();
    kit::ui::Button& submitBtn() { return *m_submitBtn; }

private:
    int numberOfItemsInSection(kit::ui::CollectionView&, int) override;
    std::shared_ptr<kit::ui::CollectionViewCell>
    cellForItemAtIndexPath(kit::ui::CollectionView&, kit::ui::IndexPath) override;
    std::shared_ptr<kit::ui::CollectionReusableView>
    viewForSupplementaryElementOfKind(kit::ui::CollectionView&, const QString& kind,
                                      kit::ui::IndexPath) override;
    void didSelectItemAtIndexPath(kit::ui::CollectionView&, kit::ui::IndexPath) override;
    void didDeselectItemAtIndexPath(kit::ui::CollectionView&, kit::ui::IndexPath) override;

    QJsonArray m_dataArray;
    QString m_picId;
    bool m_saving = false;
    std::shared_ptr<kit::ui::CollectionView> m_collectionView;
    std::shared_ptr<kit::ui::Button> m_submitBtn;
};
