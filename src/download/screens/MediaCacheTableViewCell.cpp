// The download task row: its content from the task, its progress observation and its button.
#include "download/screens/MediaCacheTableViewCell.h"

#include "app/VazAvaVud.h"
#include "download/CacheModel.h"
#include "download/DownloadEnvironment.h"
#include "download/MediaCacheManager.h"
#include "download/SysViewTools.h"
#include "kit/core/DispatchQueue.h"
#include "kit/ui/Button.h"
#include "kit/ui/Fonts.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/ProgressView.h"
#include "kit/ui/Resources.h"
#include "kit/ui/TopLeftLabel.h"
#include "util/UIColor.h"

using namespace kit::ui;

namespace {

// Shows one download task as a list row and lets its button pause or resume the task. setModel()
// stores the task and schedules updateModelInfo() through kit::onMain, and after startObserving()
// a progress notification schedules the same refresh, so the texts are rebuilt from the task's
// current state in one place. startObserving() watches the model set at that moment, so it has to
// follow setModel(); reuse and destruction end the observation. A press runs through
// cacheBtnClick() to cacheMedia(), which checks the daily pause before it acts on the task's
// status.
QString statusText(qint64 status, double progress, const QString& otherwise) {
    switch (status) {
    case CacheModel::Paused:
        return QStringLiteral("已暂停");
    case CacheModel::Parsing:
        return QStringLiteral("正在解析");
    case CacheModel::Downloading:
        // The progress is a fraction, so 0.4567 reads 45.67%.
        return QString::asprintf("%s%.2f%s", "缓存中 ", progress * 100, "%");
    case CacheModel::Waiting:
        return QStringLiteral("等待缓存");
    case CacheModel::Failed:
        return QStringLiteral("缓存失败");
    case CacheModel::Finished:
        // Only a placeholder: updateModelInfo() puts the watched text in its place once progress
        // reaches 1.
        return QStringLiteral(" ");
    case CacheModel::StoppedOnCellular:
        return QStringLiteral("移动数据网络下自动停止缓存");
    case CacheModel::WaitingForPauseEnd:
        return QStringLiteral("等待开始");
    default:
        return otherwise;
    }
}

// The button's look for a status: selected is the look of a stopped task; nullopt leaves it.
std::optional<bool> buttonSelected(qint64 status) {
    switch (status) {
    case CacheModel::Paused:
    case CacheModel::Waiting:
    case CacheModel::Failed:
    case CacheModel::StoppedOnCellular:
    case CacheModel::WaitingForPauseEnd:
        return true;
    case CacheModel::Parsing:
    case CacheModel::Downloading:
        return false;
    default:
        return std::nullopt;
    }
}

QString watchedText(const CacheModel& task) {
    const double watched = task.localPlayProgress();
    if (watched == 0)
        return QStringLiteral("未观看");
    // Compared in single precision, so a stored 0.99 counts as watched to the end.
    if (static_cast<float>(watched) >= 0.99f)
        return QStringLiteral("已看完");
    // At a position of 60 and a watched share of 0.25 the row shows 25.00%; at 59 it shows the
    // under-a-minute text.
    if (task.curTime() > 59)
        return QString::asprintf("观看至%.2f%s", watched * 100, "%");
    return QStringLiteral("观看不足1分钟");
}

} // namespace

MediaCacheTableViewCell::MediaCacheTableViewCell(const QString& reuseIdentifier)
    : CacheEditableCell(reuseIdentifier) {
    m_mediaImageView = View::make<ImageView>();
    m_mediaImageView->setImageNamed(QStringLiteral("cache_media_play"));
    m_mediaTitleLabel = View::make<TopLeftLabel>();
    m_mediaTitleLabel->setFont(Fonts::named("PingFangSC-Regular", 15));
    m_mediaTitleLabel->setTextColor(UIColor::hexString("333333"));
    m_mediaTitleLabel->setNumberOfLines(2);
    m_cacheProgress = View::make<ProgressView>();
    m_cacheProgress->setTrackTintColor(UIColor::hexString("eeeeee"));
    m_cacheInfoLabel = View::make<Label>();
    m_cacheInfoLabel->setFont(Fonts::named("PingFangSC-Regular", 12));
    m_fileSizeLable = View::make<Label>();
    m_fileSizeLable->setFont(Fonts::named("PingFangSC-Regular", 12));
    m_fileSizeLable->setTextColor(UIColor::hexString("888888"));
    m_fileSizeLable->setTextAlignment(Qt::AlignRight);
    m_cacheBtn = View::make<Button>();
    m_cacheBtn->setImage(Resources::image(QStringLiteral("cache_btn_pause")));
    m_cacheBtn->setImage(Resources::image(QStringLiteral("cache_btn_start")), Selected);
    m_cacheBtn->addTarget(ControlEvent::TouchUpInside, [this](Control&) { cacheBtnClick(); });
    // Children of contentView() move and narrow with it when editing indents the row.
    for (const ViewPtr& view :
         std::initializer_list<ViewPtr>{m_mediaImageView, m_mediaTitleLabel, m_cacheProgress,
                                        m_cacheInfoLabel, m_fileSizeLable, m_cacheBtn})
        contentView().addSubview(view);
}

MediaCacheTableViewCell::~MediaCacheTableViewCell() {
    // The observer is registered under this cell's address, so it has to be removed before the
    // cell is gone.
    stopObserving();
}

Label& MediaCacheTableViewCell::mediaTitleLabel() {
    return *m_mediaTitleLabel;
}

void MediaCacheTableViewCell::setModel(std::shared_ptr<CacheModel> model) {
    m_model = std::move(model);
    // The refresh may run after the row is destroyed, hence the weak reference. It reads m_model
    // when it runs, so after two quick setModel() calls both refreshes can show the newer task.
    std::weak_ptr<View> weak = weak_from_this();
    kit::onMain([weak] {
        if (auto self = weak.lock())
            static_cast<MediaCacheTableViewCell&>(*self).updateModelInfo();
    });
}

void MediaCacheTableViewCell::updateModelInfo() {
    m_cacheInfoLabel->setTextColor(UIColor::hexString("888888"));
    m_cacheProgress->setProgressTintColor(UIColor::hexString("ffad43"));
    // Reset first, because a reused row still carries what the previous task showed; the finished
    // branch below turns these two on again.
    m_mediaImageView->setHidden(true);
    m_fileSizeLable->setHidden(true);
    if (!m_model) {
        // A row asked for past the end of a list that shrank meanwhile.
        m_mediaTitleLabel->setText(QString());
        m_cacheInfoLabel->setText(QString());
        m_cacheProgress->setHidden(true);
        m_cacheBtn->setHidden(true);
        return;
    }
    const CacheModel& task = *m_model;
    const double progress = task.progress();
    const bool finished = task.isok();
    m_mediaTitleLabel->setText(task.vod_title());
    m_cacheProgress->setProgress(progress);
    // The number survives only for a status that statusText() does not list, and only below full
    // progress.
    QString info = finished ? QStringLiteral("已缓存") : QString::asprintf("%lf", progress);
    m_fileSizeLable->setText(QString::asprintf("%.1lfM", task.fileSize()));
    m_cacheBtn->setHidden(finished);
    m_cacheProgress->setHidden(finished);
    const qint64 status = task.taskStatus();
    info = statusText(status, progress, info);
    if (auto selected = buttonSelected(status))
        m_cacheBtn->setSelected(*selected);
    // Placed after the status handling so that full progress wins: the watched text then replaces
    // the status text, whatever the status is.
    if (progress >= 1) {
        info = watchedText(task);
        m_cacheProgress->setHidden(true);
        m_mediaImageView->setHidden(false);
        m_fileSizeLable->setHidden(false);
    }
    m_cacheInfoLabel->setText(info);
}

void MediaCacheTableViewCell::startObserving() {
    // The row already watches this task, or has neither a task nor an observation.
    if (m_observed == m_model)
        return;
    stopObserving();
    if (!m_model)
        return;
    // Kept apart from m_model, which setModel() replaces at once: the observer must later be
    // removed from the task it was added to, not from the new one.
    m_observed = m_model;
    std::weak_ptr<View> weak = weak_from_this();
    // The passed value is ignored, since the refresh rereads the whole task once it runs through
    // kit::onMain.
    m_observed->progressProperty().observe(this, [weak](const double&) {
        kit::onMain([weak] {
            if (auto self = weak.lock())
                static_cast<MediaCacheTableViewCell&>(*self).updateModelInfo();
        });
    });
}

void MediaCacheTableViewCell::stopObserving() {
    if (!m_observed)
        return;
    m_observed->progressProperty().removeObserver(this);
    m_observed.reset();
}

void MediaCacheTableViewCell::prepareForReuse() {
    CacheEditableCell::prepareForReuse();
    // m_model stays until the next setModel(), but the row gets no progress refreshes until
    // startObserving() is called again.
    stopObserving();
}

void MediaCacheTableViewCell::cacheBtnClick() {
    // cacheMedia() dereferences the task without a check, so a row without one has to stop here.
    if (VazAvaVud::defaultObj().mediaCacheEditing() || !m_model)
        return;
    cacheMedia();
}

void MediaCacheTableViewCell::cacheMedia() {
    auto& manager = MediaCacheManager::manager();
    // The daily pause comes before the status: during it a press only shows the notice, even for a
    // running download.
    if (manager.isLimitCache()) {
        SysViewTools::showLimitCacheAlertView();
        return;
    }
    auto& env = DownloadEnvironment::current();
    // An own reference keeps the task alive should a manager call lead to setModel() on this row.
    const std::shared_ptr<CacheModel> task = m_model;
    switch (task->taskStatus()) {
    case CacheModel::Downloading:
        manager.pauseDownloadWithModel(task);
        // Flips the look at once; the next updateModelInfo() sets it again from the task's status.
        m_cacheBtn->setSelected(!m_cacheBtn->isSelected());
        return;
    case CacheModel::Paused:
    case CacheModel::Waiting:
    case CacheModel::Failed:
    case CacheModel::StoppedOnCellular:
    case CacheModel::WaitingForPauseEnd:
        // Tested before the queue, so without cellular permission the task is neither queued nor
        // started.
        if (env.netType() == DownloadEnvironment::Cellular && !env.allowCellurCacheMedia()) {
            env.tipMessage(
                QStringLiteral("移动网络下已为您暂停缓存，待接入WiFi时自动开始缓存\n"
                               "如您需要在移动网络下缓存，请到“设置“中开启"),
                QStringLiteral(" "), QStringLiteral("去设置"), QStringLiteral("只在WiFi缓存"),
                [] { DownloadEnvironment::current().presentSettings(); }, [] {});
            return;
        }
        // While another download runs, the task only joins the waiting list. The button is not
        // flipped, because Waiting has the same selected look as the other stopped states.
        if (!manager.downlodingArray().empty()) {
            manager.addTaskInWatingListWithModel(task);
            task->saveRow();
            return;
        }
        manager.continueDownloadWithModel(task);
        m_cacheBtn->setSelected(!m_cacheBtn->isSelected());
        return;
    // Parsing ends up here, as does a status not listed above; the user gets a message and the
    // task is left as it is.
    default:
        env.tipMessage(
            QStringLiteral("下载队列有未完成的任务，待下载完成后再开始新的任务"),
            QStringLiteral("提示"), QString(), QStringLiteral("好的"), [] {}, [] {});
        return;
    }
}

void MediaCacheTableViewCell::layoutSubviews() {
    // The base class goes first because it sets the content frame measured below: a 375-point row
    // is 331 wide while editing.
    CacheEditableCell::layoutSubviews();
    const QRectF b = contentView().bounds();
    const double w = b.width();
    const double buttonSize = 44;
    // At a width of 375 the title ends at 315 and the button starts at 323; below them the info
    // text ends at 245 and the size text starts at 260, so neither pair overlaps.
    m_mediaTitleLabel->setFrame(QRectF(15, 11, w - 15 - 60, 40));
    m_cacheProgress->setFrame(QRectF(15, 52, w - 15 - 60, 2));
    m_cacheInfoLabel->setFrame(QRectF(15, 57, w - 15 - 130, 16));
    m_fileSizeLable->setFrame(QRectF(w - 15 - 100, 57, 100, 16));
    m_cacheBtn->setFrame(
        QRectF(w - 8 - buttonSize, (b.height() - buttonSize) / 2 - 6, buttonSize, buttonSize));
    m_mediaImageView->setFrame(QRectF(w - 15 - 24, 16, 24, 24));
}
