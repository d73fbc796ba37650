// TableViewHeaderFooterView: the look a table gives a section title when its delegate supplies no
// view of its own: a grey band with the title on the left (plain), or small grey capitals above
// the section (grouped). Header and footer views with a reuse identifier go back to the table's
// pool when they scroll away, like cells.
#pragma once

#include "kit/ui/View.h"

#include <QString>

namespace kit::ui {

class Label;

class TableViewHeaderFooterView : public View {
public:
    explicit TableViewHeaderFooterView(bool grouped = false, bool footer = false);
    Label& textLabel() { return *m_label; }
    void layoutSubviews() override;

    const QString& reuseIdentifier() const { return m_reuseIdentifier; }
    void setReuseIdentifier(const QString& identifier) { m_reuseIdentifier = identifier; }
    // Called before the table hands the view out again; clears the title.
    virtual void prepareForReuse();

private:
    bool m_grouped;
    bool m_footer;
    std::shared_ptr<Label> m_label;
    QString m_reuseIdentifier;
};

} // namespace kit::ui
