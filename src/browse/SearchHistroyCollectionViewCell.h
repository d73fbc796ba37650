// SearchHistroyCollectionViewCell: one word of the search history as a rounded chip, 30 high and
// as wide as its word plus 30.
#pragma once

#include "kit/ui/CollectionViewCell.h"

#include <QSizeF>
#include <QString>

#include <memory>

namespace kit::ui {
class Label;
}

class SearchHistroyCollectionViewCell : public kit::ui::CollectionViewCell {
public:
    static inline const QString kReuseIdentifier =
        QStringLiteral("SearchHistroyCollectionViewCell");
    static constexpr double kHeight = 30;

    explicit SearchHistroyCollectionViewCell(const QString& reuseIdentifier = kReuseIdentifier);

    QString keyword() const { return m_keyword; }
    void setKeyword(const QString& keyword);
    // The natural width of the word + 30, by 30.
    QSizeF sizeForCell() const;
    kit::ui::Label& searchTitlabel() { return *m_searchTitlabel; }

    void layoutSubviews() override;

private:
    QString m_keyword;
    std::shared_ptr<kit::ui::Label> m_searchTitlabel;
};
