// A download task: one episode of a title downloaded from its HLS playlist into its own folder
// under "KKVMMedias", with its status, progress, row in "cachemedias", key file and the local
// playlist "movie.m3u8" that the local web server serves.
#pragma once

#include "download/M3U8Playlist.h"
#include "download/SegmentDownloader.h"
#include "kit/core/ObservableProperty.h"
#include "store/CacheMediaRow.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

class MediaHttpClient;

class CacheModel : public SegmentDownloaderDelegate,
                   public std::enable_shared_from_this<CacheModel> {
public:
    enum Status : qint64 {
        Paused = 0,
        Parsing = 1,
        Downloading = 2,
        Waiting = 3,
        Failed = 4,
        Finished = 5,
        Deleted = 6,
        StoppedOnCellular = 7,
        WaitingForPauseEnd = 8,
    };

    // A new task (status 3) for an episode; `vod_title` is "<title name> <episode name>".
    static std::shared_ptr<CacheModel> initWithDownUrl(const QString& downUrl,
                                                       const QString& mediaCollect,
                                                       const QString& mediaTitle,
                                                       const QString& mediaId);
    // A task read back from its row: a progress of 100 or more makes it finished.
    static std::shared_ptr<CacheModel> fromRecord(const store::CacheMediaRow& record);
    store::CacheMediaRow record() const;
    ~CacheModel() override;

    // Fields. Text fields that name the task are set before the task is queued.
    QString vod_id() const { return m_vodId; }
    QString vod_mediaTitle() const { return m_mediaTitle; }
    QString vod_title() const { return m_vodTitle; }
    void setVod_title(const QString& title) { m_vodTitle = title; }
    QString downUrl() const { return m_downUrl; }
    // The id of the task's row when it was read from the database; 0 for a task added in this
    // run, whose title no other row has (see MediaCacheManager::uniqueTitle).
    qint64 rowId() const { return m_rowId; }
    void setRowId(qint64 rowId) { m_rowId = rowId; }
    qint64 mediaIndex() const { return m_mediaIndex; }
    qint64 taskStatus() const { return m_status; }
    void setTaskStatus(qint64 status) { m_status = status; }
    double progress() const;
    // Observers see progress changes on the main thread (not the final 100).
    kit::ObservableProperty<double>& progressProperty() { return m_progressProperty; }
    bool isok() const;
    QString localPlayUrl() const;
    void setLocalPlayUrl(const QString& url);
    double fileSize() const;
    // The watched position of the local copy; the player writes it on the main thread while the
    // download threads may read the task, hence the lock.
    quint64 curTime() const {
        std::lock_guard lock(m_mutex);
        return m_curTime;
    }
    quint64 totalTime() const {
        std::lock_guard lock(m_mutex);
        return m_totalTime;
    }
    double localPlayProgress() const {
        std::lock_guard lock(m_mutex);
        return m_localPlayProgress;
    }
    void setCurTime(quint64 seconds) {
        std::lock_guard lock(m_mutex);
        m_curTime = seconds;
    }
    void setTotalTime(quint64 seconds) {
        std::lock_guard lock(m_mutex);
        m_totalTime = seconds;
    }
    void setLocalPlayProgress(double fraction) {
        std::lock_guard lock(m_mutex);
        m_localPlayProgress = fraction;
    }
    QString hostUrl() const;
    QString M3U8Header() const;
    QString oriM3U8Str() const;
    bool downKeyIsOk() const;
    M3U8Playlist playList() const;
    std::vector<M3U8SegmentModel> tsArray() const;
    // The task's folder: its sanitised title under "KKVMMedias".
    QString folderPath() const;
    // Why the task last failed, for the log and the tests ("playlist fetch failed: HTTP 500");
    // empty unless it failed.
    QString failureMessage() const;

    // Starts or resumes the task (status 2). Without loaders, resolves the playlist first.
    void continueTask();
    // Resolves and parses the playlist at `url` (download URL plus play key) on a global queue.
    void down(const QString& url);
    void pauseTask();
    void celluarNettypeStopTask();
    // Aborts the transfers; status and row unchanged.
    void stopTask();
    // Removes the folder and the row; an unfinished task becomes 6 and stops.
    void deleteTask();
    // True once deleteTask ran: the task's row is gone and no list shows it again.
    bool isDeleted() const { return m_removed; }
    // Rewrites the row (inserting it when it has none, unless the task is being deleted).
    void saveRow();
    // saveRow(), then posts "downarrayshouldupdate" on the main thread.
    void updateLocalDB();
    void checkDirectoryIsCreateM3U8(bool flag = true);
    // Writes "movie.m3u8"; false when the key file is missing and cannot be fetched.
    bool createLocalM3U8file();
    void downMediaSuccess();

    // Loader reports.
    void segmentDownloadFinished(const std::shared_ptr<SegmentDownloader>& loader,
                                 std::uint64_t run) override;
    void segmentDownloadFailed(const std::shared_ptr<SegmentDownloader>& loader,
                               std::uint64_t run) override;
    void segmentProgress(qint64 received) override;
    bool isRunCurrent(std::uint64_t run) const override { return m_run == run; }

    std::vector<std::shared_ptr<SegmentDownloader>> downLoadArray() const;
    // Local file name of key i ("key.key" for the first).
    static QString keyFileName(int i);
    // Local file name of initialization section i ("init.mp4" for the first).
    static QString mapFileName(int i);
    // "id%ld.ts".
    static QString segmentFileName(qint64 index);
    // The URL a loader requests for a segment: a segment with its own query is requested
    // without it and with the play key instead.
    static QString segmentRequestUrl(const QString& resolved, const QString& writtenUri,
                                     const QString& playKey);

private:
    CacheModel() = default;
    void praseUrl(const QString& url, std::uint64_t run);
    void startDownloadVideo(std::uint64_t run);
    void praseUrlUnguarded(const QString& url, std::uint64_t run);
    void failResolution(int code, std::uint64_t run, const QString& why);
    // Fails the task before any segment with the toast `text`.
    void failPlaylist(const QString& text, std::uint64_t run, const QString& why);
    // `writeError`: the errno of the write that failed, if one did; when no retry can help it (a
    // full or read-only file system), the toast says why.
    void failTask(std::uint64_t run, const QString& why, int writeError = 0);
    // Drops the loaders and what they stored, for a start from the playlist again.
    void forgetLoaders();
    // A loader whose file is gone fetches it again; a key or section that is gone is fetched
    // again at completion.
    void forgetMissingFiles();
    // Writes a file of the task's folder atomically; false when it could not (m_writeError
    // then holds why).
    bool writeInFolder(const QString& name, const QByteArray& data);
    // A key file or initialization section: its local name and its bytes.
    struct SideFile {
        QString name;
        QByteArray bytes;
    };
    // Fetches the key files and initialization sections; false (with `why`) when one fails.
    bool fetchKeys(MediaHttpClient::Cancel* cancel, std::vector<SideFile>* files, QString* why);
    // Writes fetched key files and sections into the folder; false when one could not be.
    bool writeKeys(const std::vector<SideFile>& files);
    // Keeps the folder's stored segments only while they came from the source `record`
    // describes, with the same key and section bytes; otherwise removes them with the record,
    // keys and sections, and stores the new ones (the record last). False (with `why`) when a
    // write failed, or when the stored record or a stored key or section cannot be read: then
    // nothing in the folder is touched.
    bool keepStoredWorkOfSource(const QByteArray& record, const std::vector<SideFile>& files,
                                QString* why);
    bool isCurrent(std::uint64_t run) const { return m_run == run; }
    void setProgressLocked(double value, bool notify);
    bool waitPermit(std::uint64_t run);
    void releasePermit();
    void cancelLoaders();
    void checkComplete(std::uint64_t run);
    QString referer() const;
    std::shared_ptr<MediaHttpClient> session();

    QString m_vodId, m_mediaTitle, m_vodTitle, m_downUrl;
    qint64 m_mediaIndex = 0;
    qint64 m_rowId = 0;
    std::atomic<qint64> m_status{Waiting};
    quint64 m_curTime = 0, m_totalTime = 0;
    double m_localPlayProgress = 0;
    kit::ObservableProperty<double> m_progressProperty{0};
    // Every start and every stop begins a new run; reports and loops of an older run are dropped.
    std::atomic<std::uint64_t> m_run{0};

    mutable std::mutex m_mutex;
    std::condition_variable m_permitCv;
    int m_permits = 1;
    double m_progress = 0;
    bool m_isok = false;
    bool m_completing = false;
    QString m_localPlayUrl = QStringLiteral("default");
    double m_fileSize = 0;
    QString m_hostUrl;
    QString m_header;
    QString m_oriM3U8Str;
    bool m_downKeyIsOk = false;
    std::atomic<int> m_writeError{0};   // errno of the last write that failed in the folder
    std::atomic<bool> m_removed{false}; // deleted: its row is never written again
    std::vector<M3U8SegmentModel> m_tsArray;
    std::vector<M3U8Key> m_keys;
    std::vector<M3U8Map> m_maps;
    QString m_failureMessage;
    M3U8Playlist m_playList;
    std::shared_ptr<MediaHttpClient> m_session;
    // Cancels the playlist and key requests of the run in progress.
    std::shared_ptr<MediaHttpClient::Cancel> m_fetchCancel;
    std::vector<std::shared_ptr<SegmentDownloader>> m_loaders;
    std::set<QString> m_downloadUrls;
    std::set<qint64> m_stored;
    std::set<qint64> m_failed;
};
