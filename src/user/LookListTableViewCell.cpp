// A row of the follows and fans lists.
#include "user/LookListTableViewCell.h"

#include "app/VazAvaVud.h"
#include "kit/ui/Button.h"
#include "kit/ui/Fonts.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/Screen.h"
#include "kit/ui/ViewController.h"
#include "model/ReplyValue.h"
#include "net/QZRequest.h"
#include "util/UIColor.h"

#include <QUrl>

using namespace kit::ui;

// Draws one listed user and lets the button follow or unfollow. The selected state of the button
// means "followed" and decides what a tap does: unselected sends a follow at once, selected opens
// the sheet, whose confirm comes back through followHandleCacnelFollowClick. Both paths change the
// button first and undo it if the request fails. Replies may arrive after the cell was reused for
// another row, so they update the captured record and touch the button only if that record is
// still on display.
LookListTableViewCell::LookListTableViewCell(const QString& reuseIdentifier)
    : TableViewCell(reuseIdentifier) {
    m_headerImage = View::make<ImageView>();
    m_headerImage->setContentMode(ContentMode::ScaleAspectFill);
    m_headerImage->setCornerRadius(20);
    m_headerImage->setClipsToBounds(true);
    m_userTitle = View::make<Label>();
    m_userTitle->setFont(Fonts::named(QStringLiteral("PingFangSC-Medium"), 15));
    m_userTitle->setTextColor(UIColor::hexString(QStringLiteral("333333")));
    m_lookBtn = View::make<Button>();
    m_lookBtn->setTitle(QStringLiteral("+ 关注"));
    m_lookBtn->setTitle(QStringLiteral("已关注"), Selected);
    m_lookBtn->setTitleColor(UIColor::hexString(QStringLiteral("ffad43")));
    m_lookBtn->setTitleColor(UIColor::hexString(QStringLiteral("999999")), Selected);
    m_lookBtn->setFont(Fonts::named(QStringLiteral("PingFangSC-Regular"), 13));
    m_lookBtn->setCornerRadius(14);
    m_lookBtn->setBorderWidth(1);
    m_lookBtn->addTarget(ControlEvent::TouchUpInside, [this](Control&) { lookBtnClick(); });
    contentView().addSubview(m_headerImage);
    contentView().addSubview(m_userTitle);
    contentView().addSubview(m_lookBtn);
    updateButton();
}

void LookListTableViewCell::layoutSubviews() {
    TableViewCell::layoutSubviews();
    const QRectF b = contentView().bounds();
    m_headerImage->setFrame(QRectF(15, (b.height() - 40) / 2, 40, 40));
    m_lookBtn->setFrame(QRectF(b.width() - 15 - 70, (b.height() - 28) / 2, 70, 28));
    // The title ends 100 from the right edge and the button begins 85 from it, which leaves a gap
    // of 15 at any width.
    m_userTitle->setFrame(QRectF(67, (b.height() - 22) / 2, b.width() - 67 - 100, 22));
}

void LookListTableViewCell::setIsFansCell(bool fans) {
    m_isFansCell = fans;
    // Both setters work out the visibility from both flags, so they can be called in either order
    // and neither undoes the other's hiding.
    m_lookBtn->setHidden(m_isFansCell || m_isOtherList);
}

void LookListTableViewCell::setIsOtherList(bool other) {
    m_isOtherList = other;
    m_lookBtn->setHidden(m_isFansCell || m_isOtherList);
}

void LookListTableViewCell::setModel(FollowModelPtr model) {
    // A null model leaves the previous row's content in place.
    if (!model)
        return;
    m_model = std::move(model);
    m_headerImage->setImageWithURL(QUrl(m_model->userHeaderPath),
                                   QStringLiteral("pic_user_photo_default"));
    m_userTitle->setText(m_model->userName);
    // Every listed user starts as followed; a row unfollowed earlier keeps its empty id.
    m_lookBtn->setSelected(!m_model->followId.isEmpty() || m_pending == m_model);
    updateButton();
}

void LookListTableViewCell::updateButton() {
    m_lookBtn->setBorderColor(UIColor::hexString(
        m_lookBtn->isSelected() ? QStringLiteral("cccccc") : QStringLiteral("ffad43")));
}

void LookListTableViewCell::lookBtnClick() {
    // While this record's follow is under way there is no id to cancel with, so taps are dropped.
    if (!m_model || (m_pending && m_pending == m_model))
        return;
    if (m_lookBtn->isSelected()) {
        // The sheet goes on the view of the current controller, not on the cell, so that it can
        // cover the screen.
        ViewController* top = VazAvaVud::defaultObj().getCurrentVC();
        if (!top || !top->view())
            return;
        // The sheet is built on the first unfollow tap and reused by this cell afterwards.
        if (!m_followHandle) {
            const QRectF screen = Screen::mainBounds();
            m_followHandle = View::make<FollowHandleView>(
                QRectF(0, screen.height() + 146, screen.width(), screen.height()));
            m_followHandle->setDelegate(this);
        }
        m_followHandle->showIn(*top->view());
        return;
    }
    m_lookBtn->setSelected(true);
    updateButton();
    FollowModelPtr record = m_model;
    // The lambdas keep the record alive and hold the cell weakly, so the id is stored even if the
    // cell has gone.
    m_pending = record;
    std::weak_ptr<View> weak = weak_from_this();
    auto self = [weak] { return std::static_pointer_cast<LookListTableViewCell>(weak.lock()); };
    QZRequest::request().followWithUserId(
        record->userId, record->userType,
        [self, record](const QJsonValue& id) {
            record->followId = model::ReplyValue::rawText(id);
            // The cell may have been reused and have started a follow for another record;
            // comparing keeps this reply from ending that newer wait.
            if (auto cell = self(); cell && cell->m_pending == record)
                cell->m_pending.reset();
        },
        [self, record](const QString&) {
            auto cell = self();
            if (!cell)
                return;
            if (cell->m_pending == record)
                cell->m_pending.reset();
            // If the cell now shows another user, its button is left alone. The failed record
            // still has an empty id, so setModel draws it as not followed next time.
            if (cell->m_model == record) {
                cell->m_lookBtn->setSelected(!cell->m_lookBtn->isSelected());
                cell->updateButton();
            }
        });
}

void LookListTableViewCell::followHandleCacnelFollowClick() {
    if (!m_model)
        return;
    FollowModelPtr record = m_model;
    // The id is copied before it is cleared, because the request needs it and a failure has to put
    // it back.
    const QString followId = record->followId;
    // The row shows "not followed" from now on, also when it is drawn again.
    record->followId.clear();
    std::weak_ptr<View> weak = weak_from_this();
    QZRequest::request().cancelFollowWithFollowId(
        followId, record->userType, [weak, record, followId](const QString&) {
            // The id is restored only while the field is still empty: a new follow may have stored
            // a newer id in the meantime, and that one must stay.
            if (record->followId.isEmpty())
                record->followId = followId;
            auto cell = std::static_pointer_cast<LookListTableViewCell>(weak.lock());
            // The record is repaired in any case, the button only if this cell still shows it.
            if (cell && cell->m_model == record) {
                cell->m_lookBtn->setSelected(true);
                cell->updateButton();
            }
        });
    m_lookBtn->setSelected(false);
    updateButton();
}
