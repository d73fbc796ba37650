// VerOptionCollectionViewCell: an episode chip of the full-screen episode picker: light
// translucent background, white centred text, the playing episode's text in the accent colour.
#pragma once

#include "kit/ui/CollectionViewCell.h"

#include <QString>

#include <memory>

namespace kit::ui {
class Label;
}

class VerOptionCollectionViewCell : public kit::ui::CollectionViewCell {
public:
    static inline const QString kReuseIdentifier = QStringLiteral("VerOptionCollectionViewCell");

    explicit VerOptionCollectionViewCell(const QString& reuseIdentifier = kReuseIdentifier);

    QString mediaIndex() const { return m_mediaIndex; }
    void setMediaIndex(const QString& text);
    // "ffad43" text when selected, "ffffff" otherwise.
    void setSelected(bool selected) override;

    kit::ui::Label& titleLabel() const { return *m_titleLabel; }
    void layoutSubviews() override;

private:
    QString m_mediaIndex;
    std::shared_ptr<kit::ui::Label> m_titleLabel;
};
