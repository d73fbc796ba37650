// The downloads home row: a title group or the running queue.
#include "download/screens/MyCacheMediaTableViewCell.h"

#include "download/CacheHomeModel.h"
#include "download/CacheModel.h"
#include "download/MediaCacheManager.h"
#include "kit/core/DispatchQueue.h"
#include "kit/ui/Fonts.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/ProgressView.h"
#include "util/UIColor.h"

using namespace kit::ui;

namespace {
// The badge's height and its least width. The corner radius is half of it, 9, so a badge 18 wide
// is a circle and a wider one has round ends.
constexpr double kBadge = 18;
} // namespace

// Builds the subviews once and subscribes to task saves. No content is set here: that comes from
// setModel() through fill(), so a row without a model ignores the notification.
MyCacheMediaTableViewCell::MyCacheMediaTableViewCell(const QString& reuseIdentifier)
    : CacheEditableCell(reuseIdentifier) {
    const QColor grey = UIColor::hexString("888888");
    auto label = [&](double size, const QColor& color) {
        auto l = View::make<Label>();
        l->setFont(Fonts::named("PingFangSC-Regular", size));
        l->setTextColor(color);
        return l;
    };
    m_leftImageView = View::make<ImageView>();
    m_titleLabel = label(15, UIColor::hexString("333333"));
    m_subTitleLabel = label(12, grey);
    m_bottpmLabel = label(12, grey);
    m_fileSizeLabel = label(13, grey);
    m_fileSizeLabel->setTextAlignment(Qt::AlignRight);
    m_downloadProgress = View::make<ProgressView>();
    m_downloadProgress->setProgressTintColor(UIColor::hexString("ffad43"));
    m_downloadProgress->setTrackTintColor(UIColor::hexString("eeeeee"));
    m_downloadCountLabel = label(11, Qt::white);
    m_downloadCountLabel->setBackgroundColor(UIColor::hexString("e22f2f"));
    m_downloadCountLabel->setTextAlignment(Qt::AlignHCenter);
    m_downloadCountLabel->setCornerRadius(kBadge / 2);
    m_downloadCountLabel->setClipsToBounds(true);
    for (const ViewPtr& view : std::initializer_list<ViewPtr>{
             m_leftImageView, m_titleLabel, m_subTitleLabel, m_downloadProgress, m_bottpmLabel,
             m_fileSizeLabel, m_downloadCountLabel})
        contentView().addSubview(view);

    // A task saved its row: the running-queue row shows the active task as it is now.
    m_observations.observe(QStringLiteral("downarrayshouldupdate"), [this] {
        // downStatus true marks a downloaded title, which no running task changes; only the queue
        // row goes on.
        if (MediaCacheManager::manager().downlodingArray().empty() || !m_model ||
            m_model->downStatus)
            return;
        // The block holds the cell weakly so that a waiting update doesn't keep it alive. The
        // conditions are tested again inside because the row may get another model, or the queue
        // may empty, before the block runs.
        std::weak_ptr<View> weak = weak_from_this();
        kit::onMain([weak] {
            auto self = std::static_pointer_cast<MyCacheMediaTableViewCell>(weak.lock());
            if (self && self->m_model && !self->m_model->downStatus &&
                !MediaCacheManager::manager().downlodingArray().empty())
                self->showRunningTask();
        });
    });
}

// The deferred fill reads m_model when it runs, so after two calls in one turn both fills show the
// later model.
void MyCacheMediaTableViewCell::setModel(std::shared_ptr<CacheHomeModel> model) {
    m_model = std::move(model);
    std::weak_ptr<View> weak = weak_from_this();
    kit::onMain([weak] {
        if (auto self = weak.lock())
            static_cast<MyCacheMediaTableViewCell&>(*self).fill();
    });
}

// Both branches set every hidden flag, the icon and the texts that differ, so a cell going from a
// title to the queue, or back, keeps nothing of its former row. Without a model the row stays as
// it was.
void MyCacheMediaTableViewCell::fill() {
    if (!m_model)
        return;
    m_titleLabel->setText(CacheListParts::cutTitle(m_model->title));
    if (m_model->downStatus) {
        m_bottpmLabel->setText(
            QStringLiteral("%1%2").arg(m_model->taskList().size()).arg(QStringLiteral("个视频")));
        m_downloadProgress->setHidden(true);
        m_downloadCountLabel->setHidden(true);
        m_subTitleLabel->setText(QString());
        m_leftImageView->setImageNamed(QStringLiteral("cache_home_downloadcomplain"));
        // The size is printed as stored, rounded to one decimal: 12.34 gives "12.3M".
        m_fileSizeLabel->setText(QString::asprintf("%.1lfM", m_model->downloadSieze));
        m_fileSizeLabel->setHidden(false);
    } else {
        auto& manager = MediaCacheManager::manager();
        m_fileSizeLabel->setHidden(true);
        // The badge counts the whole task list, while the active array decides between running and
        // paused: three tasks with none active show 3, an empty bar and "已暂停".
        m_downloadCountLabel->setText(QString::number(manager.taskListArray().size()));
        m_downloadCountLabel->setHidden(false);
        m_downloadProgress->setHidden(false);
        m_leftImageView->setImageNamed(QStringLiteral("cache_home_download"));
        if (manager.downlodingArray().empty()) {
            m_subTitleLabel->setText(QString());
            m_downloadProgress->setProgress(0);
            m_bottpmLabel->setText(QStringLiteral("已暂停"));
        } else {
            showRunningTask();
        }
    }
    // The badge's width is measured from its text, so a new count needs a new layout.
    setNeedsLayout();
}

// Refreshes only what changes while a task runs; fill() must already have set the icon and hidden
// flags for a queue row. The first active task stands for the queue, but the speed comes from the
// manager. The empty check guards front().
void MyCacheMediaTableViewCell::showRunningTask() {
    auto& manager = MediaCacheManager::manager();
    const auto& active = manager.downlodingArray();
    if (active.empty())
        return;
    m_subTitleLabel->setText(active.front()->vod_title());
    m_downloadProgress->setProgress(active.front()->progress());
    m_bottpmLabel->setText(manager.getByteRate());
    m_downloadCountLabel->setText(QString::number(manager.taskListArray().size()));
}

// The texts stretch with the content width while the icon stays fixed. At width 375 the bottom
// label spans 82 to 280 and the size label starts at 280, so the two meet without overlapping.
void MyCacheMediaTableViewCell::layoutSubviews() {
    CacheEditableCell::layoutSubviews();
    const double w = contentView().bounds().width();
    m_leftImageView->setFrame(QRectF(15, 16, 52, 52));
    const double left = 82;
    m_titleLabel->setFrame(QRectF(left, 12, w - left - 10, 22));
    m_subTitleLabel->setFrame(QRectF(left, 35, w - left - 15, 16));
    m_downloadProgress->setFrame(QRectF(left, 55, w - left - 15, 2));
    m_bottpmLabel->setFrame(QRectF(left, 60, w - left - 95, 16));
    m_fileSizeLabel->setFrame(QRectF(w - 15 - 80, 58, 80, 20));
    // The badge widens for two or more digits.
    const double badgeWidth = std::max(kBadge, m_downloadCountLabel->sizeThatFits({}).width() + 8);
    // The centre stays at x = 65, 2 left of the icon's right edge, whatever the width: 18 wide
    // starts at 56, 26 wide at 52.
    m_downloadCountLabel->setFrame(QRectF(15 + 52 - badgeWidth / 2 - 2, 10, badgeWidth, kBadge));
}
