// The queue's rules. Every list change, task start and notification happens on the main thread.
#include "download/MediaCacheManager.h"

#include "download/DownloadAdoption.h"
#include "download/DownloadEnvironment.h"
#include "download/DownloadPaths.h"
#include "download/DownloadStore.h"
#include "download/DownloadTaskRecord.h"
#include "download/DownloadTrash.h"
#include "download/SysViewTools.h"
#include "kit/core/Clock.h"
#include "kit/core/DispatchQueue.h"
#include "kit/core/NotificationCenter.h"
#include "kit/core/Timer.h"
#include "model/ReplyValue.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QTimer>

#include <algorithm>

namespace {

template <typename T> void removeFrom(std::vector<T>& list, const T& item) {
    list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

// The first load's listing of the download folders; `kept` names the folders of the tasks that
// run now. No folder is ever removed on what the rows say: a database may have lost rows (set
// aside damaged, gone, a write refused on a full disk, a title garbled), so at every start each
// folder that no row names is listed again from its own records, and one without a readable
// record is left as it is and logged. A database that is not open, or whose rows cannot all be
// read, leaves every folder as it is.
void listDownloadFolders(std::set<QString> kept) {
    store::QRXDao& dao = DownloadStore::dao();
    if (!dao.isOpen()) {
        qWarning("downloads: the database is not open; every download folder is left as it is");
        return;
    }
    const auto titles = dao.cacheMediaTitles();
    if (!titles) {
        qWarning("downloads: the download rows could not all be read; every download folder is "
                 "left as it is");
        return;
    }
    for (const QString& title : *titles)
        kept.insert(DownloadPaths::folderName(title));
    const QString host = DownloadEnvironment::current().localSeverPath();
    for (const store::CacheMediaRow& row : DownloadAdoption::rowsOfUnlisted(kept, host)) {
        if (!dao.insertCacheModelWithModel(row)) {
            qWarning().noquote() << "downloads: the row of" << row.vod_title
                                 << "could not be written; its folder is listed again at the "
                                    "next start";
            continue;
        }
        if (row.isok)
            dao.insertCacheMediaWithPlayCacheModel(row); // where its watched position is kept
    }
}

// A finished row whose title names no folder on disk (its text damaged, or the folder gone) has
// no copy to play: it is not listed.
bool copyIsMissing(const store::CacheMediaRow& row) {
    if (!row.isok || QFileInfo(DownloadPaths::folderPath(row.vod_title)).isDir())
        return false;
    qWarning().noquote() << "downloads: the finished row" << row.vod_title
                         << "names no download folder; it is not listed";
    return true;
}

template <typename T> bool contains(const std::vector<T>& list, const T& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

} // namespace

MediaCacheManager& MediaCacheManager::manager() {
    static MediaCacheManager instance;
    return instance;
}

void MediaCacheManager::post(const char* name) {
    kit::NotificationCenter::defaultCenter().post(QString::fromLatin1(name));
}

bool MediaCacheManager::checkNetwok() const {
    const auto& env = DownloadEnvironment::current();
    const int net = env.netType();
    if (net == DownloadEnvironment::WiFi)
        return true;
    if (net == DownloadEnvironment::Cellular)
        return env.allowCellurCacheMedia();
    return false;
}

QString MediaCacheManager::uniqueTitle(const QString& title) const {
    // A title is taken by a listed task. A row that is not listed (a finished copy whose folder
    // went) takes nothing: the new task takes its place (see append).
    auto taken = [this](const QString& candidate) {
        const QString folder = DownloadPaths::folderName(candidate);
        return std::any_of(m_downLoadArray.begin(), m_downLoadArray.end(), [&](const Task& t) {
            return t->vod_title() == candidate ||
                   DownloadPaths::folderName(t->vod_title()) == folder;
        });
    };
    QString candidate = title;
    for (int n = 2; taken(candidate); ++n) {
        // The title is cut first so that the folder name keeps the suffix: a long title cut
        // after it would give every candidate the same folder.
        const QString suffix = QStringLiteral(" (%1)").arg(n);
        const int room = DownloadPaths::kMaxFolderNameBytes - int(suffix.toUtf8().size());
        candidate = DownloadPaths::cutToBytes(title, room).trimmed() + suffix;
    }
    return candidate;
}

void MediaCacheManager::addCacheTaskWithDownUrl(const QString& downUrl, const QString& mediaCollect,
                                                const QString& mediaTitle, const QString& mediaId) {
    auto& env = DownloadEnvironment::current();
    if (isLimitCache())
        SysViewTools::showLimitCacheAlertView();
    Task task = CacheModel::initWithDownUrl(downUrl, mediaCollect, mediaTitle, mediaId);
    task->setVod_title(uniqueTitle(task->vod_title()));
    const int net = env.netType();
    if (net == DownloadEnvironment::WiFi) {
        accept(task);
    } else if (net == DownloadEnvironment::Cellular && env.allowCellurCacheMedia()) {
        if (!isLimitCache() && env.isFirstCacheMedia()) {
            env.setIsFirstCacheMedia(false);
            env.tipMessage(
                QStringLiteral("当前已允许使用移动网络缓存视频，3G、4G网络下将继续缓存\n如您只想使"
                               "用WiFi缓存视频，请到“设置”中关闭移动数据缓存"),
                QStringLiteral(" "), QStringLiteral("去设置"), QStringLiteral("继续缓存"),
                [] { DownloadEnvironment::current().presentSettings(); },
                [this, task] {
                    // The title may have been taken while the alert was up.
                    task->setVod_title(uniqueTitle(task->vod_title()));
                    accept(task);
                });
        } else {
            accept(task);
        }
    } else if (net == DownloadEnvironment::Cellular) {
        waitForWifi(task);
    }
    // No network, or not yet known: the task is dropped.
}

void MediaCacheManager::append(const Task& task) {
    dropUnlistedRowsOfFolder(DownloadPaths::folderName(task->vod_title()));
    m_taskListArray.push_back(task);
    m_downLoadArray.push_back(task);
    DownloadStore::dao().insertCacheModelWithModel(task->record());
}

void MediaCacheManager::dropUnlistedRowsOfFolder(const QString& folder) {
    // Before the first load nothing is listed yet, and every row would look hidden.
    if (!m_trashFinished)
        return;
    learnRowIds();
    std::set<qint64> listed;
    for (const Task& task : m_downLoadArray)
        listed.insert(task->rowId());
    std::vector<qint64> unlisted;
    QStringList titles;
    DownloadStore::dao().getAllCacheMedias(
        [&](std::vector<store::CacheMediaRow> rows, std::vector<store::CacheHomeRow>) {
            for (const store::CacheMediaRow& row : rows) {
                if (row.isok && listed.count(row.rowId) == 0 &&
                    DownloadPaths::folderName(row.vod_title) == folder) {
                    unlisted.push_back(row.rowId);
                    titles << row.vod_title;
                }
            }
        });
    if (unlisted.empty())
        return;
    if (DownloadStore::dao().deleteCacheMediaRows(unlisted))
        qInfo().noquote() << "downloads: the unlisted rows of" << titles.join(QStringLiteral(", "))
                          << "give their place to the new download of their folder";
    else
        qWarning().noquote() << "downloads: the unlisted rows of"
                             << titles.join(QStringLiteral(", "))
                             << "could not be deleted; they name the new download's folder too";
}

void MediaCacheManager::learnRowIds() {
    store::QRXDao& dao = DownloadStore::dao();
    for (const Task& task : m_downLoadArray) {
        if (task->rowId() == 0)
            continue;
        // No id in the file yet (still kept, or its insert dropped): reads still answer with it.
        if (const std::optional<qint64> inFile = dao.rowIdInFile(task->rowId()))
            task->setRowId(*inFile);
    }
}

void MediaCacheManager::start(const Task& task) {
    if (!contains(m_downlodingArray, task))
        m_downlodingArray.push_back(task);
    task->continueTask();
}

void MediaCacheManager::accept(const Task& task) {
    if (isLimitCache()) {
        holdForPause(task);
        return;
    }
    append(task);
    if (m_downlodingArray.empty() && checkNetwok())
        start(task);
    DownloadEnvironment::current().showToast(QStringLiteral("已添加至缓存列表"));
}

void MediaCacheManager::holdForPause(const Task& task) {
    task->setTaskStatus(CacheModel::WaitingForPauseEnd);
    append(task);
    armPauseEnd();
}

void MediaCacheManager::waitForWifi(const Task& task) {
    task->setTaskStatus(CacheModel::StoppedOnCellular);
    append(task);
    if (!isLimitCache())
        DownloadEnvironment::current().showToast(
            QStringLiteral("已添加至缓存列表 ,接入WIFI时将开始缓存"));
}

void MediaCacheManager::checkDownList() {
    if (isLimitCache()) {
        armPauseEnd();
        return;
    }
    if (!m_downlodingArray.empty() || !checkNetwok())
        return;
    for (const Task& task : m_taskListArray) {
        const qint64 s = task->taskStatus();
        if (s == CacheModel::Paused || s == CacheModel::Downloading || s == CacheModel::Failed)
            continue;
        start(task);
        return;
    }
}

void MediaCacheManager::addTaskInWatingListWithModel(const Task& task) {
    if (isLimitCache())
        SysViewTools::showLimitCacheAlertView();
    task->setTaskStatus(CacheModel::Waiting);
    post("cacheModelisok");
    checkDownList();
}

void MediaCacheManager::continueDownloadWithModel(const Task& task) {
    if (isLimitCache())
        return;
    start(task);
    post("cacheModelisok");
}

void MediaCacheManager::pauseDownloadWithModel(const Task& task) {
    removeFrom(m_downlodingArray, task);
    task->pauseTask();
    checkDownList();
    post("cacheModelisok");
}

void MediaCacheManager::downloadSuccessWithModel(const Task& task) {
    removeFrom(m_downlodingArray, task);
    removeFrom(m_taskListArray, task);
    auto group = std::find_if(m_cacheArray.begin(), m_cacheArray.end(),
                              [&](const auto& g) { return g->title == task->vod_mediaTitle(); });
    if (group != m_cacheArray.end()) {
        auto list = (*group)->taskList();
        if (!contains(list, task)) {
            list.push_back(task);
            (*group)->downloadSieze += task->fileSize();
            (*group)->setTaskList(list);
        }
    } else if (contains(m_downLoadArray, task)) {
        auto g = std::make_shared<CacheHomeModel>();
        g->vod_id = task->vod_id();
        g->title = task->vod_mediaTitle();
        g->setTaskList({task});
        g->mediaCount = 1;
        g->downStatus = true;
        g->downloadSieze = task->fileSize();
        m_cacheArray.push_back(g);
    }
    post("cacheModelisok");
    post("cachemediasuccess");
    checkDownList();
    DownloadStore::dao().insertCacheMediaWithPlayCacheModel(task->record());
}

void MediaCacheManager::downloadFaildWithModel(const Task& task) {
    removeFrom(m_downlodingArray, task);
    task->stopTask();
    if (contains(m_taskListArray, task)) {
        removeFrom(m_taskListArray, task);
        m_taskListArray.push_back(task);
    }
    checkDownList();
    post("cacheModelisok");
}

void MediaCacheManager::downloadCancelWithModel(const Task& task) {
    removeFrom(m_downlodingArray, task);
    removeFrom(m_taskListArray, task);
    removeFrom(m_downLoadArray, task);
    task->deleteTask();
    auto group = std::find_if(m_cacheArray.begin(), m_cacheArray.end(),
                              [&](const auto& g) { return g->title == task->vod_mediaTitle(); });
    if (group != m_cacheArray.end()) {
        auto list = (*group)->taskList();
        if (contains(list, task)) {
            removeFrom(list, task);
            (*group)->downloadSieze = std::max(0.0, (*group)->downloadSieze - task->fileSize());
            (*group)->setTaskList(list);
        }
        if (list.empty())
            m_cacheArray.erase(group);
    }
    post("cacheModelisok");
    post("cachemediasuccess");
}

void MediaCacheManager::stopCacheWithCelluarNet() {
    for (const Task& task : m_downlodingArray)
        task->celluarNettypeStopTask();
    m_downlodingArray.clear();
    post("cacheModelisok");
}

void MediaCacheManager::startCacheWithAllowCelluarCache() {
    for (const Task& task : m_taskListArray) {
        if (task->taskStatus() == CacheModel::StoppedOnCellular) {
            task->setTaskStatus(CacheModel::Waiting);
            task->saveRow();
        }
    }
    checkDownList();
    post("cacheModelisok");
}

void MediaCacheManager::moveLocalCopiesToHost(const QString& host) {
    DownloadStore::dao().moveLocalPlayUrlsToHost(host);
    for (const Task& task : m_downLoadArray)
        task->setLocalPlayUrl(store::QRXDao::localPlayUrlOnHost(task->localPlayUrl(), host));
}

void MediaCacheManager::getCacheData() {
    // Folders of tasks that run in this process are theirs, row or not.
    std::set<QString> kept;
    for (const Task& task : m_downLoadArray)
        kept.insert(DownloadPaths::folderName(task->vod_title()));
    m_downLoadArray.clear();
    m_taskListArray.clear();
    m_cacheArray.clear();
    // Deletions an earlier run left unfinished are finished before the rows are read, so that a
    // deleted task never comes back; then each folder that no row names is listed again.
    const bool firstLoad = !m_trashFinished;
    if (firstLoad) {
        m_trashFinished = true;
        m_undeletedRows = DownloadTrash::finishLeftovers();
        listDownloadFolders(kept);
    }
    DownloadStore::dao().getAllCacheMedias([this](std::vector<store::CacheMediaRow> rows,
                                                  std::vector<store::CacheHomeRow> groups) {
        // By row; empty for a row whose deletion is still unfinished.
        std::vector<Task> byRow;
        for (const auto& row : rows) {
            // A deletion names its row by id and title (an earlier build's by id alone).
            const bool undeleted = m_undeletedRows.count({row.rowId, row.vod_title}) != 0 ||
                                   m_undeletedRows.count({row.rowId, QString()}) != 0;
            byRow.push_back(undeleted || copyIsMissing(row) ? nullptr
                                                            : CacheModel::fromRecord(row));
            if (byRow.back())
                m_downLoadArray.push_back(byRow.back());
        }
        for (const Task& task : m_downLoadArray)
            if (!task->isok())
                m_taskListArray.push_back(task);
        for (const auto& row : groups) {
            auto g = std::make_shared<CacheHomeModel>();
            g->vod_id = row.vod_id;
            g->title = row.title;
            g->mediaCount = row.mediaCount;
            g->downloadSieze = row.downloadSieze;
            g->downStatus = row.downStatus;
            std::vector<Task> list;
            for (int i : row.taskIndexes) {
                if (i < 0 || i >= static_cast<int>(byRow.size()))
                    continue;
                if (const Task& task = byRow[static_cast<size_t>(i)]) {
                    list.push_back(task);
                } else {
                    --g->mediaCount;
                    g->downloadSieze -= rows[static_cast<size_t>(i)].fileSize;
                }
            }
            if (list.empty())
                continue;
            g->setTaskList(list);
            m_cacheArray.push_back(g);
        }
    });
    // Folders made before they named their task learn it from their row, once per run.
    if (firstLoad) {
        for (const Task& task : m_downLoadArray)
            if (QFileInfo(task->folderPath()).isDir() &&
                !DownloadTaskRecord::keep(task->folderPath(), task->record()))
                qWarning().noquote() << "downloads: the task record of" << task->vod_title()
                                     << "could not be written";
    }
}

void MediaCacheManager::startCacheWhenAppLaunch(std::function<void()> decided) {
    if (!kit::isMainThread()) {
        kit::mainQueue().async([this, decided = std::move(decided)]() mutable {
            startCacheWhenAppLaunch(std::move(decided));
        });
        return;
    }
    if (m_taskListArray.empty()) {
        if (decided)
            decided();
        return;
    }
    const std::uint64_t run = m_launchRun;
    lookUntil([] { return !DownloadEnvironment::current().playRef().isEmpty(); }, 21000, run,
              [this, run, decided] {
                  getLimitCacheMediaTime();
                  lookUntil([this] { return m_hasGetLimit.load(); }, 11000, run,
                            [this, decided] {
                                resumeInterruptedTask();
                                if (decided)
                                    decided();
                            });
              });
}

// The waits of the start-up resume hold no thread: a worker blocked in them would still read
// the environment while the process ends (the program can be closed within those seconds), so
// the condition is looked at on the main thread now and then instead, by a timer that goes with
// the application. The time-out is on the clock, the looks in real time.
void MediaCacheManager::lookUntil(std::function<bool()> done, std::int64_t timeoutMs,
                                  std::uint64_t run, std::function<void()> then) {
    QObject* app = QCoreApplication::instance();
    if (!app)
        return;
    constexpr int kLookEveryMs = 20;
    const std::int64_t deadline = kit::nowMs() + timeoutMs;
    auto* timer = new QTimer(app);
    QObject::connect(timer, &QTimer::timeout, timer,
                     [this, timer, done = std::move(done), deadline, run, then = std::move(then)] {
                         timer->setInterval(kLookEveryMs);
                         // A reset of the queue meanwhile ends this start-up's resume.
                         const bool over = run != m_launchRun;
                         if (!over && !done() && kit::nowMs() < deadline)
                             return;
                         timer->stop();
                         timer->deleteLater();
                         if (!over)
                             then();
                     });
    // The first look comes from the event loop too: the caller returns before anything is decided.
    timer->start(0);
}

void MediaCacheManager::resumeInterruptedTask() {
    for (const Task& task : m_taskListArray) {
        const qint64 s = task->taskStatus();
        if (s != CacheModel::Downloading && s != CacheModel::Parsing &&
            s != CacheModel::WaitingForPauseEnd)
            continue;
        if (isLimitCache()) {
            // Held for the pause; it starts by itself when the pause ends.
            if (s != CacheModel::WaitingForPauseEnd) {
                task->setTaskStatus(CacheModel::WaitingForPauseEnd);
                task->saveRow();
            }
            armPauseEnd();
        } else if (!m_downlodingArray.empty()) {
            // Something already runs; the interrupted task waits its turn.
        } else if (checkNetwok()) {
            start(task);
        } else {
            // The network rule holds it in the queue with a status the next-task rule takes.
            const int net = DownloadEnvironment::current().netType();
            task->setTaskStatus(net == DownloadEnvironment::Cellular
                                    ? CacheModel::StoppedOnCellular
                                    : CacheModel::Waiting);
            task->saveRow();
        }
        post("cacheModelisok");
        return;
    }
    checkDownList();
}

void MediaCacheManager::deleteCacheMediaWithTitle(const QString& title, qint64 rowId) {
    const QString root = DownloadPaths::root();
    const QString path = DownloadPaths::folderPath(title);
    // Only a direct child of the download folder is ever removed.
    const bool confined =
        QFileInfo(path).absolutePath() == QFileInfo(root).absoluteFilePath() && path != root;
    // Two listings may name one folder (a row whose title was garbled into another's, or a twin
    // an older build wrote): the folder is the copy of each, and goes with the last of them.
    const QString folder = DownloadPaths::folderName(title);
    manager().learnRowIds();
    if (rowId != 0)
        rowId = DownloadStore::dao().rowIdInFile(rowId).value_or(rowId);
    const auto& listed = manager().m_downLoadArray;
    const bool shared = std::any_of(listed.begin(), listed.end(), [&](const Task& t) {
        const bool self = t->rowId() == rowId && t->vod_title() == title;
        return !self && DownloadPaths::folderName(t->vod_title()) == folder;
    });
    if (shared)
        qInfo().noquote() << "downloads: the folder of" << title
                          << "stays: another listing names it";
    // A task read from the database deletes its own row only; one added in this run has a title
    // no other row has.
    DownloadTrash::discard(confined && !shared ? path : QString(), title,
                           rowId != 0 ? std::vector<qint64>{rowId}
                                      : DownloadStore::dao().cacheMediaRowIdsWithTitle(title));
}

// --- Daily pause window ---------------------------------------------------------------------

void MediaCacheManager::getLimitCacheMediaTime() {
    DownloadEnvironment::current().requestLimitCacheTime(
        [this](const QJsonObject& reply) {
            if (model::ReplyValue::isSuccess(reply)) {
                const QJsonObject data = reply.value(QStringLiteral("data")).toObject();
                setLimitCacheTime(model::ReplyValue::integer(data, QStringLiteral("begin_time")),
                                  model::ReplyValue::integer(data, QStringLiteral("end_time")));
            }
            m_hasGetLimit = true;
        },
        [this] { m_hasGetLimit = true; });
}

void MediaCacheManager::setLimitCacheTime(qint64 start, qint64 end) {
    // An hour the clock never shows would make a window that never ends (or a timer set to a
    // time that does not exist): such a reply leaves the window as it was.
    const auto isHour = [](qint64 h) { return h >= 0 && h <= 23; };
    if (!isHour(start) || !isHour(end))
        return;
    m_limitStart = start;
    m_limitEnd = end;
}

bool MediaCacheManager::isLimitCache() {
    const qint64 s = m_limitStart, e = m_limitEnd;
    bool on = false;
    if (s != 0 || e != 0) {
        const int h = kit::Clock::current().localHour();
        on = e >= s ? (h >= s && h < e) : (h < e || h >= s);
    }
    m_isLimitCache = on;
    return on;
}

void MediaCacheManager::armPauseEnd() {
    if (m_pauseEndTimer && m_pauseEndTimer->isPending())
        return;
    const qint64 now = kit::nowMs();
    QDateTime at = QDateTime::fromMSecsSinceEpoch(now);
    at.setTime(QTime(static_cast<int>(m_limitEnd.load()), 1));
    if (at.toMSecsSinceEpoch() <= now)
        at = at.addDays(1);
    // The notices promise the start at one minute past the end hour.
    m_pauseEndTimer = kit::OneShot::after(at.toMSecsSinceEpoch() - now, kit::mainQueue(),
                                          [this] { checkDownList(); });
}

// --- Speed ----------------------------------------------------------------------------------

void MediaCacheManager::addReceivedBytes(qint64 bytes) {
    const qint64 number = kit::nowMs() / kSlotMs;
    std::lock_guard lock(m_speedMutex);
    SpeedSlot& slot = m_speedSlots[static_cast<std::size_t>(number) % m_speedSlots.size()];
    if (slot.number != number)
        slot = {number, 0};
    slot.bytes += bytes;
}

QString MediaCacheManager::getByteRate() {
    const qint64 number = kit::nowMs() / kSlotMs;
    const qint64 oldest = number - static_cast<qint64>(m_speedSlots.size()) + 1;
    qint64 bytes = 0;
    {
        std::lock_guard lock(m_speedMutex);
        for (const SpeedSlot& slot : m_speedSlots)
            if (slot.number >= oldest && slot.number <= number)
                bytes += slot.bytes;
    }
    // The window is one second long, so its byte count is the rate.
    return formatByteRate(bytes);
}

QString MediaCacheManager::formatByteRate(qint64 bytes) {
    if (bytes < 1024)
        return QStringLiteral("%1B/S").arg(bytes);
    if (bytes < 1024 * 1024)
        return QString::asprintf("%.1fKB/S", static_cast<double>(bytes) / 1024.0);
    return QString::asprintf("%.2fMB/S", static_cast<double>(bytes) / 1024.0 / 1024.0);
}

void MediaCacheManager::reset() {
    for (const Task& task : m_downLoadArray)
        task->stopTask();
    m_downLoadArray.clear();
    m_downlodingArray.clear();
    m_taskListArray.clear();
    m_cacheArray.clear();
    m_cacheInLocalArray.clear();
    m_trashFinished = false;
    m_undeletedRows.clear();
    m_limitStart = 0;
    m_limitEnd = 0;
    m_hasGetLimit = false;
    ++m_launchRun;
    if (m_pauseEndTimer)
        m_pauseEndTimer->cancel();
    m_pauseEndTimer.reset();
    std::lock_guard lock(m_speedMutex);
    m_speedSlots = {};
}
