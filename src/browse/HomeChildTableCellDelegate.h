// HomeChildTableCellDelegate: what the grid row of a catalogue section tells its host. Both
// operations are optional: a host answers only those it implements (answers* return true), and
// the row then leaves the matching work to it.
#pragma once

#include "kit/ui/IndexPath.h"

class HomeChildTableCellDelegate {
public:
    virtual ~HomeChildTableCellDelegate() = default;
    // "更多" was tapped; `indexPath` is the row's index path in its host table.
    virtual void homeChildTableCellMoreBtnClick(kit::ui::IndexPath /*indexPath*/) {}
    virtual bool answersMoreBtnClick() const { return false; }
    // A poster was tapped; `indexPath.row` indexes the section's titles.
    virtual void homeChildTableCellMediaListCellClick(kit::ui::IndexPath /*indexPath*/) {}
    virtual bool answersMediaListCellClick() const { return false; }
};
