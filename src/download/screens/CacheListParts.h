// What the two download screens share: the list's bottom edge above the storage or select bar,
// the edit button's looks, the cut of long titles, and the row base that draws the edit marks.
#pragma once

#include "kit/ui/TableViewCell.h"

#include <QString>

#include <memory>

namespace kit::ui {
class Button;
class ImageView;
} // namespace kit::ui

namespace CacheListParts {

// Height of the storage bar and of the select bar.
constexpr double kFileBarHeight = 23;
constexpr double kSelectBarHeight = 40;

// Distance of the list's bottom edge from the screen's bottom: the bar in front of it plus the
// home-indicator inset.
double listBottomInset(bool selectBarShown);
// "编辑" in "ffad43", "取消" in "cccccc" when selected.
void styleEditButton(kit::ui::Button& button);
// The first 15 characters followed by "..." when the title is longer. Characters are what a
// reader sees as one (an emoji or a flag stays whole).
QString cutTitle(const QString& title);

// Keeps the display awake while at least one download screen is shown. A screen calls it with
// true before it appears and false after it disappears; `held` is the screen's own flag, so its
// calls stay paired. Counting matters when one download screen opens another: the second
// appears before the first has disappeared.
void keepDisplayAwake(bool& held, bool awake);

} // namespace CacheListParts

// A row of the download lists: no highlight when selected, content one point shorter than its
// slot, and while the list is editing a check mark on the left ("ic_checkbox" when selected,
// "ic_checkbox_none" otherwise) with the content moved right to make room.
class CacheEditableCell : public kit::ui::TableViewCell {
public:
    explicit CacheEditableCell(const QString& reuseIdentifier);

    void setSelected(bool selected, bool animated = false) override;
    void setEditing(bool editing, bool animated = false) override;
    void layoutSubviews() override;

    // The check mark (hidden outside editing).
    kit::ui::ImageView& checkMark() { return *m_checkMark; }

private:
    std::shared_ptr<kit::ui::ImageView> m_checkMark;
};
