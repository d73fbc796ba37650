// The one download queue: its lists, the network rules, the daily pause window, at most one
// running task, the groups of finished episodes, the start-up load and resume, the speed sample.
// Lists are read and changed on the main thread only; reports from other threads hop there.
#pragma once

#include "download/CacheHomeModel.h"
#include "download/CacheModel.h"

#include <QString>
#include <QStringList>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

namespace kit {
class OneShot;
}

class MediaCacheManager {
public:
    using Task = std::shared_ptr<CacheModel>;

    static MediaCacheManager& manager();

    const std::vector<Task>& downLoadArray() const { return m_downLoadArray; }
    const std::vector<Task>& downlodingArray() const { return m_downlodingArray; }
    const std::vector<Task>& taskListArray() const { return m_taskListArray; }
    const std::vector<std::shared_ptr<CacheHomeModel>>& cacheArray() const { return m_cacheArray; }
    QStringList& cacheInLocalArray() { return m_cacheInLocalArray; }

    void addCacheTaskWithDownUrl(const QString& downUrl, const QString& mediaCollect,
                                 const QString& mediaTitle, const QString& mediaId);
    void addTaskInWatingListWithModel(const Task& task);
    void continueDownloadWithModel(const Task& task);
    void pauseDownloadWithModel(const Task& task);
    void downloadSuccessWithModel(const Task& task);
    void downloadFaildWithModel(const Task& task);
    void downloadCancelWithModel(const Task& task);
    void stopCacheWithCelluarNet();
    void startCacheWithAllowCelluarCache();
    // Waits (up to 21 s for the play referer, 11 s for the daily window) and then resumes the
    // interrupted download; `decided` runs once it has. Any thread; it returns at once and the
    // rest happens on the main thread, which it never holds.
    void startCacheWhenAppLaunch(std::function<void()> decided = {});
    // Loads the lists from the database; the first call of a run first finishes the deletions
    // earlier runs left unfinished and lists again each download folder no row names (never
    // removing one). A finished row whose folder is not on disk is left out.
    void getCacheData();
    void checkDownList();
    // Removes the task's own row (`rowId`, or the rows of `title` for a task added in this run)
    // and its folder under "KKVMMedias" unless another listed task names that folder, through
    // the trash (see DownloadTrash): a deletion that a full disk refuses at first is finished
    // once the folder's space is free, or at the next start. Main thread.
    static void deleteCacheMediaWithTitle(const QString& title, qint64 rowId = 0);

    // The daily pause window.
    void getLimitCacheMediaTime();
    bool isLimitCache();
    qint64 limitCacheStartTime() const { return m_limitStart; }
    qint64 limitCacheEndTime() const { return m_limitEnd; }
    void setLimitCacheTime(qint64 start, qint64 end);
    bool hasGetLimit() const { return m_hasGetLimit; }

    // Wi-Fi, or cellular with the user's permission.
    bool checkNetwok() const;

    // The speed text: bytes received by every transfer over about the last second (the clock's
    // time), per second.
    QString getByteRate();
    static QString formatByteRate(qint64 bytes);
    // A transfer received `bytes` more; any thread.
    void addReceivedBytes(qint64 bytes);

    // Stops every task and forgets the lists and the window (the rows stay): a fresh process.
    void reset();

    // The local server now serves at `host` ("127.0.0.1" or "127.0.0.1:PORT"): finished copies
    // and their watched positions move there, in the database and in the lists.
    void moveLocalCopiesToHost(const QString& host);

private:
    MediaCacheManager() = default;
    void accept(const Task& task);
    void holdForPause(const Task& task);
    void waitForWifi(const Task& task);
    void append(const Task& task);
    void start(const Task& task);
    QString uniqueTitle(const QString& title) const;
    // Deletes the finished rows that name `folder` and that no listed task stands for (a copy
    // whose folder went, hidden from the lists), so that a new task of that folder is its one
    // row.
    void dropUnlistedRowsOfFolder(const QString& folder);
    // Tasks read while another process's lock kept the writes hold the ids the copy gave their
    // rows: once written, they learn the ids the file gave them.
    void learnRowIds();
    void armPauseEnd();
    void lookUntil(std::function<bool()> done, std::int64_t timeoutMs, std::uint64_t run,
                   std::function<void()> then);
    void resumeInterruptedTask();
    static void post(const char* name);

    std::vector<Task> m_downLoadArray;
    std::vector<Task> m_downlodingArray;
    std::vector<Task> m_taskListArray;
    std::vector<std::shared_ptr<CacheHomeModel>> m_cacheArray;
    QStringList m_cacheInLocalArray;
    bool m_trashFinished = false;
    // Rows of deleted tasks the database has not let go yet, by id and title (see DownloadTrash).
    std::set<std::pair<qint64, QString>> m_undeletedRows;

    std::atomic<qint64> m_limitStart{0};
    std::atomic<qint64> m_limitEnd{0};
    std::atomic<bool> m_hasGetLimit{false};
    std::atomic<bool> m_isLimitCache{false};
    std::shared_ptr<kit::OneShot> m_pauseEndTimer;
    std::uint64_t m_launchRun = 0; // a reset ends the start-up resume still waiting

    // Bytes received in each 100 ms slot of the last second, by the slot's number (-1: unused).
    struct SpeedSlot {
        qint64 number = -1;
        qint64 bytes = 0;
    };
    static constexpr qint64 kSlotMs = 100;
    std::mutex m_speedMutex;
    std::array<SpeedSlot, 10> m_speedSlots{};
};
