// AllTopSelectCollectionViewCell: one range tab of the episode panel's strip ("1 - 50"). The
// selected tab shows its title in the accent colour.
#pragma once

#include "kit/ui/CollectionViewCell.h"

#include <QString>

#include <memory>

namespace kit::ui {
class Label;
}

class AllTopSelectCollectionViewCell : public kit::ui::CollectionViewCell {
public:
    static inline const QString kReuseIdentifier = QStringLiteral("AllTopSelectCollectionViewCell");
    static constexpr double kFontSize = 15;
    static inline const QString kFontName = QStringLiteral("PingFangSC-Regular");

    explicit AllTopSelectCollectionViewCell(const QString& reuseIdentifier = kReuseIdentifier);

    QString showTitle() const { return m_showTitle; }
    void setShowTitle(const QString& title);
    // "ffad43" when selected, "737373" otherwise.
    void setSelected(bool selected) override;

    kit::ui::Label& titleLabel() const { return *m_titleLabel; }
    void layoutSubviews() override;

private:
    QString m_showTitle;
    std::shared_ptr<kit::ui::Label> m_titleLabel;
};
