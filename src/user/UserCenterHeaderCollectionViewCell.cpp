// An avatar of the avatar chooser.
#include "user/UserCenterHeaderCollectionViewCell.h"

#include "kit/ui/ImageView.h"
#include "model/ReplyValue.h"
#include "util/Tools.h"
#include "util/UIColor.h"

#include <QUrl>

using namespace kit::ui;

// Shows one picture with a dimmed, bordered and ticked overlay that marks it as chosen. The
// constructor builds the views once, setDataDic() puts a record's picture in, and setSelected()
// shows or hides the overlay. Frames come from layoutSubviews(), since the cell's size is not
// known while it is being built.
UserCenterHeaderCollectionViewCell::UserCenterHeaderCollectionViewCell(
    const QString& reuseIdentifier)
    : CollectionViewCell(reuseIdentifier) {
    setBackgroundColor(UIColor::hexString(QStringLiteral("ffffff")));
    m_lfImageView = View::make<ImageView>();
    m_lfImageView->setContentMode(ContentMode::ScaleAspectFill);
    m_lfImageView->setClipsToBounds(true);
    m_selectedView = View::make<View>();
    m_selectedView->setBackgroundColor(UIColor::hexString(QStringLiteral("000000"), 0.35));
    m_selectedView->setBorderWidth(3);
    m_selectedView->setBorderColor(UIColor::hexString(QStringLiteral("ffad43")));
    m_check = View::make<ImageView>();
    m_check->setImageNamed(QStringLiteral("ic_checkbox"));
    // The tick is a child of the overlay, so hiding the overlay hides the tick with it.
    m_selectedView->addSubview(m_check);
    m_selectedView->setHidden(true);
    contentView().addSubview(m_lfImageView);
    // Added after the picture so that the overlay lies on top of it.
    contentView().addSubview(m_selectedView);
}

void UserCenterHeaderCollectionViewCell::layoutSubviews() {
    CollectionViewCell::layoutSubviews();
    const QRectF b = contentView().bounds();
    m_lfImageView->setFrame(b);
    m_selectedView->setFrame(b);
    // The 28-point offset less the 22-point size leaves a 6-point margin at the right and bottom:
    // in an 80 by 80 cell the tick runs from 52 to 74 both ways.
    m_check->setFrame(QRectF(b.width() - 28, b.height() - 28, 22, 22));
}

void UserCenterHeaderCollectionViewCell::setDataDic(const QJsonObject& dic) {
    m_dataDic = dic;
    m_lfImageView->setImageWithURL(
        QUrl(model::ReplyValue::rawText(dic, QStringLiteral("user_pic"))),
        Tools::createImageWithColor(UIColor::hexString(QStringLiteral("ffad43"))));
}

void UserCenterHeaderCollectionViewCell::setSelected(bool selected) {
    CollectionViewCell::setSelected(selected);
    m_selectedView->setHidden(!selected);
}
