// Topic card and topic row.
#include "browse/BottomSpecialRecommendCells.h"

#include "kit/ui/Fonts.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/Resources.h"
#include "util/UIColor.h"

#include <QUrl>

using namespace kit::ui;

namespace {
// Draws one topic in two shapes, a card and a table row, from the same three views. Both cells get
// their views from makeViews, fill them through fill when a model is set, and position them
// through place with their own measurements, so a change in one of these helpers reaches both
// shapes. Setting a model only asks for a layout; the frames are worked out later in
// layoutSubviews.
struct TopicViews {
    std::shared_ptr<ImageView> image;
    std::shared_ptr<Label> title;
    std::shared_ptr<Label> count;
};

// The parent and the returned struct both hold the views, and the cells copy the pointers into
// their members. The parent passed here must be the one whose bounds go to place, since the frames
// are relative to it.
TopicViews makeViews(View& parent) {
    TopicViews v;
    v.image = std::make_shared<ImageView>();
    v.image->setCornerRadius(6);
    v.image->setClipsToBounds(true);
    v.title = std::make_shared<Label>();
    v.title->setFont(Fonts::named(QStringLiteral("PingFangSC-Semibold"), 15));
    v.title->setTextColor(UIColor::hexString(QStringLiteral("333333")));
    v.title->setNumberOfLines(0);
    v.count = std::make_shared<Label>();
    v.count->setFont(Fonts::named(QStringLiteral("PingFangSC-Medium"), 13));
    v.count->setTextColor(UIColor::hexString(QStringLiteral("aaaaaa")));
    parent.addSubview(v.image);
    parent.addSubview(v.title);
    parent.addSubview(v.count);
    return v;
}

void fill(const model::SpecialModel& m, ImageView& image, Label& title, Label& count) {
    image.setImageWithURL(QUrl(m.specialPic), QStringLiteral("pic_default_horizonta"));
    title.setText(m.specialTitle);
    count.setText(QStringLiteral("%1部影片").arg(m.specialMediaCount));
}

// Cover at the left, the title from the top beside it, the count `countBottom` above the bottom.
void place(const QRectF& b, double coverWidth, double coverHeight, double countBottom,
           ImageView& image, Label& title, Label& count) {
    image.setFrame(QRectF(12, 0, coverWidth, coverHeight));
    // The text column starts 12 points after the cover and stops 12 short of the right edge. For a
    // row 375 wide with a 128 cover, x is 152 and w is 211; the floor of zero covers a cell
    // narrower than that.
    const double x = 12 + coverWidth + 12;
    const double w = std::max(0.0, b.width() - x - 12);
    // The title takes the height its text needs, but no more than the room above the count. In a
    // row 72 high with countBottom 20 the limit is 72 - 5 - 14 - 20 = 33, so a long title ends at
    // 38, just where the count begins.
    const double titleHeight = std::min(title.sizeThatFits(QSizeF(w, 1e6)).height(),
                                        std::max(0.0, b.height() - 5 - 14 - countBottom));
    title.setFrame(QRectF(x, 5, w, titleHeight));
    count.setFrame(QRectF(x, b.height() - countBottom - 14, w, 14));
}
} // namespace

BottomSpecialRecommendCollectionViewCell::BottomSpecialRecommendCollectionViewCell(
    const QString& id)
    : CollectionViewCell(id) {
    TopicViews v = makeViews(*this);
    m_imageView = v.image;
    m_specialTitle = v.title;
    m_mediaCount = v.count;
}

void BottomSpecialRecommendCollectionViewCell::setModel(model::SpecialModelPtr model) {
    m_model = std::move(model);
    // Tests the member because the parameter has been moved from. A null model is kept as null and
    // the views are not refilled.
    if (m_model)
        fill(*m_model, *m_imageView, *m_specialTitle, *m_mediaCount);
    setNeedsLayout();
}

void BottomSpecialRecommendCollectionViewCell::layoutSubviews() {
    CollectionViewCell::layoutSubviews();
    // The cover is as tall as the card, so its height follows the strip's item size.
    place(bounds(), 162, bounds().height(), 5, *m_imageView, *m_specialTitle, *m_mediaCount);
}

BottomSpecialRecommendTableViewCell::BottomSpecialRecommendTableViewCell(const QString& id)
    : TableViewCell(id) {
    setSelectionStyle(TableViewCellSelectionStyle::None);
    // Rows never show separator lines, stand 1 pt apart, and mark the favourites list's
    // selection for deletion with the check-box pictures.
    setDrawsSeparator(false);
    setRowGap(1);
    setEditingSelectionMarks(Resources::image(QStringLiteral("ic_checkbox")),
                             Resources::image(QStringLiteral("ic_checkbox_none")));
    // The views go into the content view, not the cell itself as in the card, and layoutSubviews
    // measures that same content view.
    TopicViews v = makeViews(contentView());
    m_imageView = v.image;
    m_specialTitle = v.title;
    m_mediaCount = v.count;
}

void BottomSpecialRecommendTableViewCell::setModel(model::SpecialModelPtr model) {
    m_model = std::move(model);
    if (m_model)
        fill(*m_model, *m_imageView, *m_specialTitle, *m_mediaCount);
    setNeedsLayout();
}

void BottomSpecialRecommendTableViewCell::layoutSubviews() {
    TableViewCell::layoutSubviews();
    // The cover is fixed at 128 by 72 whatever the row's height, while the count is placed from
    // the bottom and moves with it.
    place(contentView().bounds(), 128, 72, 20, *m_imageView, *m_specialTitle, *m_mediaCount);
}
