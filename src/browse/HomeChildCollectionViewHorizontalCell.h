// HomeChildCollectionViewHorizontalCell: the horizontal card of the catalogue's card blocks and of
// the section list: a landscape picture with a badge, a title and a subtitle. The hosting grid
// handles taps. A nil model leaves the card as it was.
#pragma once

#include "kit/ui/CollectionViewCell.h"
#include "model/MediaModel.h"

#include <memory>

namespace kit::ui {
class ImageView;
class Label;
class TopLeftLabel;
} // namespace kit::ui

class HomeChildCollectionViewHorizontalCell : public kit::ui::CollectionViewCell {
public:
    static inline const QString kReuseIdentifier =
        QStringLiteral("HomeChildCollectionViewHorizontalCell");
    explicit HomeChildCollectionViewHorizontalCell(
        const QString& reuseIdentifier = kReuseIdentifier);

    model::MediaModelPtr model() const { return m_model; }
    void setModel(model::MediaModelPtr model);
    bool tmpLayer() const { return m_tmpLayer; }
    void setTmpLayer(bool gold);

    kit::ui::ImageView& mediaImageView() { return *m_mediaImageView; }
    kit::ui::TopLeftLabel& mediaTitleLabel() { return *m_mediaTitleLabel; }
    kit::ui::Label& mediaSubTitleLabel() { return *m_mediaSubTitleLabel; }
    kit::ui::Label& mediaScoreLabel() { return *m_mediaScoreLabel; }
    kit::ui::View& mediaScoreSubView() { return *m_mediaScoreSubView; }

    void layoutSubviews() override;

private:
    model::MediaModelPtr m_model;
    bool m_tmpLayer = false;
    std::shared_ptr<kit::ui::ImageView> m_mediaImageView;
    std::shared_ptr<kit::ui::TopLeftLabel> m_mediaTitleLabel;
    std::shared_ptr<kit::ui::Label> m_mediaSubTitleLabel;
    std::shared_ptr<kit::ui::Label> m_mediaScoreLabel;
    std::shared_ptr<kit::ui::View> m_mediaScoreSubView;
};
