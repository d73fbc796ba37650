// SelectionsCollectionViewCell: see SelectionsCollectionViewCell.h.
#include "player/SelectionsCollectionViewCell.h"

#include "app/AppNotifications.h"
#include "download/MediaCacheManager.h"
#include "kit/core/DispatchQueue.h"
#include "kit/core/NotificationCenter.h"
#include "kit/ui/Fonts.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "util/UIColor.h"

namespace {
// Shows an episode's text in a look that setCellType() applies to the label, background and icon.
// setSelected() picks the look from the selection and the download mode, while
// checkLocalDownType() picks it from the download tasks by comparing their URLs with m_downUrl.
// setIsDown(true) runs that check at once, and a notification observer repeats it later.
// setDownUrl() starts no check, so the URL has to be set before the mode.
constexpr double kIconSize = 14;
constexpr double kIconInset = 3;
} // namespace

SelectionsCollectionViewCell::SelectionsCollectionViewCell(const QString& reuseIdentifier)
    : kit::ui::CollectionViewCell(reuseIdentifier) {
    setCornerRadius(6);
    setClipsToBounds(true);
    setBorderWidth(1);
    setBorderColor(UIColor::hexString(QStringLiteral("ffffff")));
    setBackgroundColor(UIColor::hexString(QStringLiteral("f3f3f3")));

    m_selectionLabel = std::make_shared<kit::ui::Label>();
    m_selectionLabel->setFont(kit::ui::Fonts::named(QStringLiteral("PingFangSC-Regular"), 14));
    m_selectionLabel->setTextColor(UIColor::hexString(QStringLiteral("333333")));
    m_selectionLabel->setTextAlignment(Qt::AlignHCenter);
    contentView().addSubview(m_selectionLabel);

    m_typeImageView = std::make_shared<kit::ui::ImageView>();
    m_typeImageView->setContentMode(kit::ui::ContentMode::ScaleAspectFit);
    m_typeImageView->setHidden(true);
    contentView().addSubview(m_typeImageView);
}

SelectionsCollectionViewCell::~SelectionsCollectionViewCell() {
    if (m_observing)
        kit::NotificationCenter::defaultCenter().removeObserver(this);
}

void SelectionsCollectionViewCell::setMediaIndex(const QString& text) {
    m_mediaIndex = text;
    m_selectionLabel->setText(text);
}

void SelectionsCollectionViewCell::setIsDown(bool isDown) {
    m_isDown = isDown;
    // Turning the mode off only stores it; the present look stays until setCellType() next runs.
    if (!isDown)
        return;
    if (!m_observing) {
        m_observing = true;
        // Held weakly: a notice that reaches the main queue after the cell is gone does nothing.
        std::weak_ptr<kit::ui::View> weak = weak_from_this();
        kit::NotificationCenter::defaultCenter().addObserver(
            this, AppNotification::cachemediasuccess, [weak] {
                // Locking gives a strong pointer that keeps the cell alive through the check. The
                // static cast holds because the weak pointer was taken from this very cell.
                auto check = [weak] {
                    if (auto view = weak.lock())
                        static_cast<SelectionsCollectionViewCell&>(*view).checkLocalDownType();
                };
                // On the main thread the look is updated at once; from another thread the check is
                // queued, because it changes views.
                if (kit::isMainThread())
                    check();
                else
                    kit::onMain(check);
            });
    }
    checkLocalDownType();
}

void SelectionsCollectionViewCell::setCellType(qint64 type) {
    m_cellType = type;
    switch (type) {
    case Plain:
        m_selectionLabel->setTextColor(UIColor::hexString(QStringLiteral("333333")));
        setBackgroundColor(UIColor::hexString(QStringLiteral("f3f3f3")));
        m_typeImageView->setHidden(true);
        break;
    // The two download looks change only the icon, so the text and background colours stay as the
    // look before left them.
    case Downloading:
        m_typeImageView->setImageNamed(QStringLiteral("ic_download_download"));
        m_typeImageView->setHidden(false);
        break;
    case Downloaded:
        m_typeImageView->setImageNamed(QStringLiteral("ic_download_ready"));
        m_typeImageView->setHidden(false);
        break;
    case Playing:
        m_selectionLabel->setTextColor(UIColor::hexString(QStringLiteral("ffffff")));
        setBackgroundColor(UIColor::hexString(QStringLiteral("ffad43")));
        m_typeImageView->setHidden(true);
        break;
    default:
        break;
    }
}

void SelectionsCollectionViewCell::setSelected(bool selected) {
    kit::ui::CollectionViewCell::setSelected(selected);
    // In download mode a selected cell takes the queued look without reading the task list;
    // checkLocalDownType() puts the task's own state back when it next runs.
    if (selected)
        setCellType(m_isDown ? Downloading : Playing);
    else
        setCellType(Plain);
}

void SelectionsCollectionViewCell::checkLocalDownType() {
    // Plain goes first for two reasons: it clears the icon and accent colours of an earlier look,
    // which the download looks would not do, and it is the result when no task matches.
    setCellType(Plain);
    for (const auto& task : MediaCacheManager::manager().downLoadArray()) {
        if (task && task->downUrl() == m_downUrl) {
            setCellType(task->isok() ? Downloaded : Downloading);
            return;
        }
    }
}

void SelectionsCollectionViewCell::layoutSubviews() {
    kit::ui::CollectionViewCell::layoutSubviews();
    const QSizeF size = bounds().size();
    // The label keeps 4 points free on each side, and a cell narrower than 8 points gives it zero
    // width, not a negative one. In a 60-point cell the icon starts at 43 (60 - 14 - 3).
    m_selectionLabel->setFrame(QRectF(4, 0, std::max(0.0, size.width() - 8), size.height()));
    m_typeImageView->setFrame(
        QRectF(size.width() - kIconSize - kIconInset, kIconInset, kIconSize, kIconSize));
}
