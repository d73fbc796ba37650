// SeachHotWordsTableViewCell: one hot search word, with the rank mark of the first three.
#pragma once

#include "kit/ui/TableViewCell.h"

#include <QString>

#include <memory>

namespace kit::ui {
class ImageView;
class Label;
} // namespace kit::ui

class SeachHotWordsTableViewCell : public kit::ui::TableViewCell {
public:
    static inline const QString kReuseIdentifier = QStringLiteral("SeachHotWordsTableViewCell");
    static constexpr double kHeight = 32;

    explicit SeachHotWordsTableViewCell(const QString& reuseIdentifier = kReuseIdentifier);

    QString searchWord() const { return m_searchWord; }
    void setSearchWord(const QString& word);
    QString searchImageStr() const { return m_searchImageStr; }
    // The rank mark's image name; the empty name shows none.
    void setSearchImageStr(const QString& name);
    kit::ui::Label& titleLabel() { return *m_titleLabel; }
    kit::ui::ImageView& searchIndexImageView() { return *m_searchIndexImageView; }

    void layoutSubviews() override;

private:
    QString m_searchWord;
    QString m_searchImageStr;
    std::shared_ptr<kit::ui::Label> m_titleLabel;
    std::shared_ptr<kit::ui::ImageView> m_searchIndexImageView;
};
