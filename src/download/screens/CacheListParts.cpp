// The shared parts of the download screens.
#include "download/screens/CacheListParts.h"

#include "kit/ui/Button.h"
#include "kit/ui/Fonts.h"
#include "kit/ui/IdleTimer.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Resources.h"
#include "kit/ui/Screen.h"
#include "util/UIColor.h"

#include <QTextBoundaryFinder>

using namespace kit::ui;

namespace CacheListParts {

// Supplies the look and behaviour that the download screens share: the list inset, the edit
// button's style, title shortening, a count of screens that keep the display on, and a row base
// with check marks. The row's setSelected() and setEditing() pass the state to the base class and
// request a layout; layoutSubviews() then derives the indent and the mark from that state.
double listBottomInset(bool selectBarShown) {
    return (selectBarShown ? kSelectBarHeight : kFileBarHeight) + Screen::homeIndicatorHeight();
}

void styleEditButton(Button& button) {
    button.setTitle(QStringLiteral("编辑"));
    button.setTitle(QStringLiteral("取消"), Selected);
    button.setTitleColor(UIColor::hexString("ffad43"));
    button.setTitleColor(UIColor::hexString("cccccc"), Selected);
}

QString cutTitle(const QString& title) {
    constexpr int kLimit = 15;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, title);
    int characters = 0;
    qsizetype end = 0;
    // Each step ends one visible character. The 15th boundary is remembered, but the cut waits for
    // a 16th: 15 characters come back unchanged, 16 become the first 15 plus "...".
    while (finder.toNextBoundary() != -1) {
        ++characters;
        if (characters == kLimit)
            end = finder.position();
        if (characters > kLimit)
            return title.left(end) + QStringLiteral("...");
    }
    return title;
}

void keepDisplayAwake(bool& held, bool awake) {
    static int holders = 0; // main thread only
    // A repeated call with the same value must not count twice, or the count would never return to
    // 0.
    if (held == awake)
        return;
    held = awake;
    // When one screen opens another the count goes 1, 2, then 1 as the first disappears, so the
    // idle timer stays disabled throughout.
    holders += awake ? 1 : -1;
    kit::ui::IdleTimer::setDisabled(holders > 0);
}

} // namespace CacheListParts

namespace {
constexpr double kMarkSize = 22;
constexpr double kMarkIndent = 44;
} // namespace

CacheEditableCell::CacheEditableCell(const QString& reuseIdentifier)
    : TableViewCell(reuseIdentifier) {
    setSelectionStyle(TableViewCellSelectionStyle::None);
    setBackgroundColor(Qt::transparent);
    contentView().setBackgroundColor(Qt::white);
    m_checkMark = View::make<ImageView>(QRectF(0, 0, kMarkSize, kMarkSize));
    m_checkMark->setHidden(true);
    // Added to the cell, not to contentView(), so that it can sit in the strip the content leaves
    // free when it moves right.
    addSubview(m_checkMark);
}

void CacheEditableCell::setSelected(bool selected, bool animated) {
    TableViewCell::setSelected(selected, animated);
    setNeedsLayout();
}

void CacheEditableCell::setEditing(bool editing, bool animated) {
    TableViewCell::setEditing(editing, animated);
    setNeedsLayout();
}

void CacheEditableCell::layoutSubviews() {
    TableViewCell::layoutSubviews();
    const QRectF b = bounds();
    const double indent = isEditing() ? kMarkIndent : 0;
    // One point shorter than the slot: the gap between rows.
    contentView().setFrame(QRectF(indent, 0, b.width() - indent, std::max(0.0, b.height() - 1)));
    m_checkMark->setHidden(!isEditing());
    m_checkMark->setImageNamed(isSelected() ? QStringLiteral("ic_checkbox")
                                            : QStringLiteral("ic_checkbox_none"));
    // Centred in the 44-point strip at x = (44 - 22) / 2 = 11, and vertically on the content
    // without the row gap: an 81-point slot gives y = 29.
    m_checkMark->setFrame(QRectF((kMarkIndent - kMarkSize) / 2, (b.height() - 1 - kMarkSize) / 2,
                                 kMarkSize, kMarkSize));
    bringSubviewToFront(m_checkMark.get());
}
