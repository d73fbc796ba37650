// One segment transfer of a download task: the segment's URL, its local file "id%ld.ts", the
// start permission, the failure count. A transfer writes to a temporary name and renames the
// file when the body is complete, so a file with the final name is always a whole segment.
#pragma once

#include "download/MediaHttpClient.h"
#include "kit/core/DispatchQueue.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

class SegmentDownloader;

// Reports of a loader to its task; `run` is the task's run number the transfer belonged to.
class SegmentDownloaderDelegate {
public:
    virtual ~SegmentDownloaderDelegate() = default;
    virtual void segmentDownloadFinished(const std::shared_ptr<SegmentDownloader>& loader,
                                         std::uint64_t run) = 0;
    virtual void segmentDownloadFailed(const std::shared_ptr<SegmentDownloader>& loader,
                                       std::uint64_t run) = 0;
    // Bytes the loader's transfer received since its last report.
    virtual void segmentProgress(qint64 received) = 0;
    // False once the task stopped or started again after `run` began.
    virtual bool isRunCurrent(std::uint64_t run) const = 0;
};

class SegmentDownloader : public std::enable_shared_from_this<SegmentDownloader> {
public:
    // `folderPath` is the task's folder (absolute); `referer` and the client come from the task.
    static std::shared_ptr<SegmentDownloader> initWithUrl(const QString& url,
                                                          const QString& folderPath,
                                                          const QString& fileName, double duration,
                                                          qint64 index);

    // Starts a transfer for the task's run `run` on the transfer queue, unless the start
    // permission is clear or a transfer of this run is already in flight. A segment already in the
    // folder is reported stored at once, on the calling thread.
    void start(std::uint64_t run);
    // Clears the start permission and aborts the transfer in flight.
    void cancel();
    // True when the segment's file (final name) is in the folder.
    bool checkIsDownload() const;

    // Only this part of the resource is the segment (a byte-range segment).
    void setByteRange(MediaHttpClient::ByteRange range) { m_range = range; }
    MediaHttpClient::ByteRange byteRange() const { return m_range; }

    // Where every loader's transfer runs: a fixed number of threads, however many segments
    // start at once (a resume starts every missing segment together). The number matches the
    // download client's connections per host, so the limit on transfers in flight stays 50.
    static kit::DispatchQueue& transferQueue();
    static constexpr int kTransferThreads = 50;

    void setFlag(bool on) { m_flag = on; }
    bool flag() const { return m_flag; }
    void setDownLoadSession(std::shared_ptr<MediaHttpClient> client, QString referer);
    void setDelegate(std::weak_ptr<SegmentDownloaderDelegate> delegate) { m_delegate = delegate; }

    QString downloadUrl() const { return m_downloadUrl; }
    QString filePath() const { return m_filePath; }
    QString fileName() const { return m_fileName; }
    double duration() const { return m_duration; }
    qint64 index() const { return m_index; }
    bool downloadSuccess() const { return m_downloadSuccess; }
    void setDownloadSuccess(bool ok) { m_downloadSuccess = ok; }
    std::uint64_t failedCount() const { return m_failedCount; }
    std::uint64_t addFailure() { return ++m_failedCount; }
    // True when the last transfer failed because the file system was full.
    bool failedForSpace() const { return m_noSpace; }
    // True when the last transfer could not make its file: the folder is read-only.
    bool failedNotWritable() const { return m_notWritable; }
    // True while a transfer thread of this loader has not returned.
    bool isInFlight() const;

private:
    SegmentDownloader() = default;
    void transfer(std::uint64_t run, std::shared_ptr<MediaHttpClient::Cancel> cancel);

    QString m_downloadUrl;
    QString m_filePath;
    QString m_fileName;
    double m_duration = 0;
    qint64 m_index = 0;
    MediaHttpClient::ByteRange m_range;
    std::atomic<bool> m_flag{false};
    std::atomic<bool> m_downloadSuccess{false};
    std::atomic<std::uint64_t> m_failedCount{0};
    std::atomic<bool> m_noSpace{false};
    std::atomic<bool> m_notWritable{false};
    std::weak_ptr<SegmentDownloaderDelegate> m_delegate;

    mutable std::mutex m_mutex;
    std::shared_ptr<MediaHttpClient> m_client;
    QString m_referer;
    std::shared_ptr<MediaHttpClient::Cancel> m_cancel; // of the transfer in flight
    int m_inFlight = 0;
    std::uint64_t m_flightRun = 0;
    std::uint64_t m_attempt = 0;
};
