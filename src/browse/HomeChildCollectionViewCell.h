// HomeChildCollectionViewCell: the poster cell of the catalogue grids and of the user centre's
// lists: a portrait picture with a badge (rating, update text or watch progress), the title under
// it from its top-left corner, and an overlay with a checkbox while its list is being edited.
// The hosting grid handles taps. A nil model leaves the cell as it was.
#pragma once

#include "kit/ui/CollectionViewCell.h"
#include "model/MediaModel.h"

#include <memory>

namespace kit::ui {
class ImageView;
class Label;
class TopLeftLabel;
} // namespace kit::ui

class HomeChildCollectionViewCell : public kit::ui::CollectionViewCell {
public:
    static inline const QString kReuseIdentifier = QStringLiteral("HomeChildCollectionViewCell");
    explicit HomeChildCollectionViewCell(const QString& reuseIdentifier = kReuseIdentifier);

    model::MediaModelPtr model() const { return m_model; }
    void setModel(model::MediaModelPtr model);
    bool tmpLayer() const { return m_tmpLayer; }
    void setTmpLayer(bool gold);

    kit::ui::ImageView& mediaImageView() { return *m_mediaImageView; }
    kit::ui::TopLeftLabel& mediaTitleLabel() { return *m_mediaTitleLabel; }
    kit::ui::View& mediaScoreView() { return *m_mediaScoreView; }
    kit::ui::Label& mediaScoreLabel() { return *m_mediaScoreLabel; }
    kit::ui::Label& playProgressLabel() { return *m_playProgressLabel; }
    kit::ui::View& selectView() { return *m_selectView; }
    kit::ui::ImageView& selectImageView() { return *m_selectImageView; }
    double mediaTitleHeight() const { return m_mediaTitleHeight; }
    double titleLeftSpaceConst() const { return m_titleLeftSpace; }

    void layoutSubviews() override;

private:
    model::MediaModelPtr m_model;
    bool m_tmpLayer = false;
    double m_mediaTitleHeight = 40;
    double m_titleLeftSpace = 4;
    std::shared_ptr<kit::ui::ImageView> m_mediaImageView;
    std::shared_ptr<kit::ui::TopLeftLabel> m_mediaTitleLabel;
    std::shared_ptr<kit::ui::View> m_mediaScoreView;
    std::shared_ptr<kit::ui::Label> m_mediaScoreLabel;
    std::shared_ptr<kit::ui::Label> m_playProgressLabel;
    std::shared_ptr<kit::ui::View> m_selectView;
    std::shared_ptr<kit::ui::ImageView> m_selectImageView;
};
