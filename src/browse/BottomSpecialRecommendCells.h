// The two topic views of the related-topics block: a card of its horizontal strip and a row of
// its list (the row also lists the user's favourite topics). Both show the cover, the title and
// the number of titles. The row draws no separator, leaves 1 pt below itself and, in a table
// editing with multiple selection, shows "ic_checkbox" / "ic_checkbox_none" as its mark.
#pragma once

#include "kit/ui/CollectionViewCell.h"
#include "kit/ui/TableViewCell.h"
#include "model/SpecialModel.h"

#include <memory>

namespace kit::ui {
class ImageView;
class Label;
} // namespace kit::ui

class BottomSpecialRecommendCollectionViewCell : public kit::ui::CollectionViewCell {
public:
    static inline const QString kReuseIdentifier =
        QStringLiteral("BottomSpecialRecommendCollectionViewCell");
    explicit BottomSpecialRecommendCollectionViewCell(const QString& id = kReuseIdentifier);

    model::SpecialModelPtr model() const { return m_model; }
    void setModel(model::SpecialModelPtr model);
    kit::ui::ImageView& imageView() { return *m_imageView; }
    kit::ui::Label& specialTitle() { return *m_specialTitle; }
    kit::ui::Label& mediaCount() { return *m_mediaCount; }
    void layoutSubviews() override;

private:
    model::SpecialModelPtr m_model;
    std::shared_ptr<kit::ui::ImageView> m_imageView;
    std::shared_ptr<kit::ui::Label> m_specialTitle;
    std::shared_ptr<kit::ui::Label> m_mediaCount;
};

class BottomSpecialRecommendTableViewCell : public kit::ui::TableViewCell {
public:
    static inline const QString kReuseIdentifier =
        QStringLiteral("BottomSpecialRecommendTableViewCell");
    explicit BottomSpecialRecommendTableViewCell(const QString& id = kReuseIdentifier);

    model::SpecialModelPtr model() const { return m_model; }
    void setModel(model::SpecialModelPtr model);
    kit::ui::ImageView& cusImageView() { return *m_imageView; }
    kit::ui::Label& specialTitle() { return *m_specialTitle; }
    kit::ui::Label& mediaCount() { return *m_mediaCount; }
    void layoutSubviews() override;

private:
    model::SpecialModelPtr m_model;
    std::shared_ptr<kit::ui::ImageView> m_imageView;
    std::shared_ptr<kit::ui::Label> m_specialTitle;
    std::shared_ptr<kit::ui::Label> m_mediaCount;
};
