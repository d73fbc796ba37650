// The "我的" grid's item and footer.
#include "user/UserCenterItemCollectionViewCell.h"

#include "kit/ui/Fonts.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/Resources.h"
#include "net/NetConfig.h"
#include "util/UIColor.h"

using namespace kit::ui;

// Draws the items of the grid and the line below it. The item cell builds an icon and a caption
// once, and setDataDic() refills them whenever the cell is given to another item. The footer's
// text is fixed at construction, so it needs no data call. Both views place their children in
// layoutSubviews(), from their current bounds.
UserCenterItemCollectionViewCell::UserCenterItemCollectionViewCell(const QString& reuseIdentifier)
    : CollectionViewCell(reuseIdentifier) {
    setBackgroundColor(Qt::white);
    m_centerImageView = View::make<ImageView>();
    m_centerImageView->setContentMode(ContentMode::ScaleAspectFit);
    contentView().addSubview(m_centerImageView);
    m_centerTitleLabel = View::make<Label>();
    m_centerTitleLabel->setFont(Fonts::named(QStringLiteral("PingFangSC-Regular"), 13));
    m_centerTitleLabel->setTextAlignment(Qt::AlignCenter);
    m_centerTitleLabel->setTextColor(UIColor::hexString("333333"));
    contentView().addSubview(m_centerTitleLabel);
}

void UserCenterItemCollectionViewCell::setDataDic(const QJsonObject& dataDic) {
    m_dataDic = dataDic;
    m_centerTitleLabel->setText(dataDic.value(QStringLiteral("title")).toString());
    const QString icon = dataDic.value(QStringLiteral("icon")).toString();
    // Cells are reused, so a blank item must clear the icon explicitly, or the picture of the item
    // shown before would remain.
    if (icon.isEmpty())
        m_centerImageView->setImage(QImage());
    else
        m_centerImageView->setImageNamed(icon);
}

void UserCenterItemCollectionViewCell::layoutSubviews() {
    CollectionViewCell::layoutSubviews();
    const double w = bounds().width();
    const double h = bounds().height();
    // The icon ends at mid-height and the caption starts 8 points below it. In a cell 106 wide and
    // 80 high, the icon is at x 38 from y 10 to 40, and the caption runs from 48 to 66.
    m_centerImageView->setFrame(QRectF((w - 30) / 2, h * 0.5 - 30, 30, 30));
    m_centerTitleLabel->setFrame(QRectF(0, h * 0.5 + 8, w, 18));
}

MyCollectionViewFooterView::MyCollectionViewFooterView() {
    setBackgroundColor(UIColor::hexString("F1F5F6"));
    m_titleLabel = View::make<Label>();
    m_titleLabel->setTextColor(UIColor::hexString("888888"));
    m_titleLabel->setFont(Fonts::named(QStringLiteral("PingFangSC-Medium"), 12));
    m_titleLabel->setTextAlignment(Qt::AlignCenter);
    // The arguments go in through one arg() call, so a percent sign in the version text would not
    // be taken for a place marker.
    m_titleLabel->setText(
        QStringLiteral("%1%2").arg(QStringLiteral("Velmora影视"), NetConfig::versionName()));
    addSubview(m_titleLabel);
}

void MyCollectionViewFooterView::layoutSubviews() {
    CollectionReusableView::layoutSubviews();
    const double w = bounds().width();
    // Centred where a 12-point line at y 24 would be, with room for the glyphs.
    m_titleLabel->setFrame(QRectF((w - 100) / 2, 22, 100, 16));
}
