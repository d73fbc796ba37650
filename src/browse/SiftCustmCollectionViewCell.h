// SiftCustmCollectionViewCell: one rounded entry of a filter condition row; its look follows the
// chosen flag of its record.
#pragma once

#include "browse/SiftModel.h"
#include "kit/ui/CollectionViewCell.h"

#include <memory>

namespace kit::ui {
class Label;
}

class SiftCustmCollectionViewCell : public kit::ui::CollectionViewCell {
public:
    static inline const QString kReuseIdentifier = QStringLiteral("SiftCustmCollectionViewCell");
    static constexpr double kHeight = 27;
    explicit SiftCustmCollectionViewCell(const QString& reuseIdentifier = kReuseIdentifier);

    SiftModelPtr model() const { return m_model; }
    void setModel(SiftModelPtr model);
    // Applies the chosen or plain look.
    void updateSeletedType(bool selected);
    void setSelected(bool selected) override;
    kit::ui::Label& titleLabel() { return *m_titleLabel; }

    // Width of an entry titled `title`: its one-line width in PingFangSC-Medium 15, rounded up,
    // plus 25.
    static double widthFor(const QString& title);

    void layoutSubviews() override;

private:
    SiftModelPtr m_model;
    std::shared_ptr<kit::ui::Label> m_titleLabel;
};
