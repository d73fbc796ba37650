// SearchMediaListCell: one title of the search results: cover with its badge, the name with the
// search words marked, rating, cast, director, region, date and year, a play button (look only)
// and a favourite button that adds or removes the title straight from the list. The favourite
// state changes only once the backend confirms; the reply updates the record the request was
// made for and touches the row only while the row still shows that record, and taps on the
// button are ignored while the record's request is out.
#pragma once

#include "kit/ui/TableViewCell.h"
#include "model/MediaModel.h"

#include <memory>

namespace kit::ui {
class Button;
class ImageView;
class Label;
} // namespace kit::ui

class SearchMediaCellDelegate {
public:
    virtual ~SearchMediaCellDelegate() = default;
    // After the backend confirmed an added or removed favourite; the record is already updated.
    virtual void searchMediaCellCollectBtnClickModel(const model::MediaModelPtr&) {}
};

class SearchMediaListCell : public kit::ui::TableViewCell {
public:
    static inline const QString kReuseIdentifier = QStringLiteral("SearchMediaListCell");
    static constexpr double kHeight = 209;

    explicit SearchMediaListCell(const QString& reuseIdentifier = kReuseIdentifier);
    ~SearchMediaListCell() override;

    model::MediaModelPtr model() const { return m_model; }
    void setModel(model::MediaModelPtr model);
    // Not owned; clear it before the delegate goes away.
    void setDelegate(SearchMediaCellDelegate* delegate) { m_delegate = delegate; }

    void collectBtnClick();
    void selectedCollectBtn(bool selected);
    void addCollection();
    void deleCollection();
    void atrributedKeyWords();
    // Whether a favourite request for this record is out.
    static bool isPending(const model::MediaModel* record);

    kit::ui::ImageView& mediaImageView() { return *m_mediaImageView; }
    kit::ui::Label& nameLabel() { return *m_nameLabel; }
    kit::ui::Label& stateLable() { return *m_stateLable; }
    kit::ui::Label& actorLabel() { return *m_actorLabel; }
    kit::ui::Label& directorLabel() { return *m_directorLabel; }
    kit::ui::Label& regionLabel() { return *m_regionLabel; }
    kit::ui::Label& updateDateLabel() { return *m_updateDateLabel; }
    kit::ui::Label& mediaYearLabel() { return *m_mediaYearLabel; }
    kit::ui::Label& pinfenLabel() { return *m_pinfenLabel; }
    kit::ui::View& pinfenSubView() { return *m_pinfenSubView; }
    kit::ui::Button& playBtn() { return *m_playBtn; }
    kit::ui::Button& collectBtn() { return *m_collectBtn; }

    void layoutSubviews() override;

private:
    // Applies a confirmed change to `record`, and to the row when it still shows it.
    void confirmed(const model::MediaModelPtr& record, bool favourite, const QString& editId);
    std::shared_ptr<kit::ui::Label> makeLabel(const QString& caption);

    model::MediaModelPtr m_model;
    SearchMediaCellDelegate* m_delegate = nullptr;
    std::shared_ptr<kit::ui::ImageView> m_mediaImageView;
    std::shared_ptr<kit::ui::Label> m_nameLabel;
    std::shared_ptr<kit::ui::Label> m_stateLable;
    std::shared_ptr<kit::ui::Label> m_actorLabel;
    std::shared_ptr<kit::ui::Label> m_directorLabel;
    std::shared_ptr<kit::ui::Label> m_regionLabel;
    std::shared_ptr<kit::ui::Label> m_updateDateLabel;
    std::shared_ptr<kit::ui::Label> m_mediaYearLabel;
    std::shared_ptr<kit::ui::Label> m_pinfenLabel;
    std::shared_ptr<kit::ui::View> m_pinfenSubView;
    std::shared_ptr<kit::ui::Button> m_playBtn;
    std::shared_ptr<kit::ui::Button> m_collectBtn;
    std::vector<std::shared_ptr<kit::ui::Label>> m_captions;
};
