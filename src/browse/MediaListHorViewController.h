// MediaListHorViewController: the section list screen, the "更多" of a horizontal catalogue
// section: all titles of the section from one request, as horizontal cards two to a line, under
// the light bar with the section's title and a search button. The request starts when
// `parent_id` is set, which may be before the view exists; its answers hold the screen weakly.
#pragma once

#include "app/QRXBaseViewController.h"
#include "kit/ui/CollectionView.h"
#include "model/MediaModel.h"

#include <memory>
#include <vector>

class MediaListHorViewController : public QRXBaseViewController,
                                   public kit::ui::CollectionViewDataSource,
                                   public kit::ui::CollectionViewDelegate {
public:
    MediaListHorViewController() = default;
    ~MediaListHorViewController() override;

    QString className() const override { return QStringLiteral("MediaListHorViewController"); }

    QString parent_id() const { return m_parentId; }
    // Stores the id and at once asks for the section's titles.
    void setParent_id(const QString& parentId);
    QString vctitle() const { return m_vctitle; }
    void setVctitle(const QString& title) { m_vctitle = title; }
    const std::vector<model::MediaModelPtr>& dataArray() const { return m_dataArray; }
    // Made on first use, by whichever of the view and the first reply comes first.
    kit::ui::CollectionView& collectionView();

    void getListWithPid(const QString& parentId);

    // A route may open the list for a section id.
    bool setRoutedValue(const QString& field, const QJsonValue& value) override;

    void viewDidLoad() override;
    void rightBtnClick(kit::ui::Button&) override;
    void refreshBtnClick() override;

    int numberOfItemsInSection(kit::ui::CollectionView&, int) override;
    std::shared_ptr<kit::ui::CollectionViewCell>
    cellForItemAtIndexPath(kit::ui::CollectionView&, kit::ui::IndexPath) override;
    void didSelectItemAtIndexPath(kit::ui::CollectionView&, kit::ui::IndexPath) override;

private:
    static double navigationBarHeight();

    QString m_parentId;
    QString m_vctitle;
    std::vector<model::MediaModelPtr> m_dataArray;
    std::shared_ptr<kit::ui::CollectionView> m_collectionView;
};
