// Segment transfers run as blocking GETs on the bounded transfer queue.
#include "download/SegmentDownloader.h"

#include "kit/core/DispatchQueue.h"

#include <QFile>
#include <QFileInfo>

#include <cstdio>

// Fetches one media segment into its task's folder and reports the outcome to the task through a
// weakly held delegate. start() reports at once when the final file exists; otherwise it registers
// a cancel token under m_mutex and queues transfer(), which downloads to a numbered temporary
// name, renames it and then reports. The mutex guards the client, the referer, the token and the
// in-flight bookkeeping, while the result flags are atomics. The start permission is clear at
// first, so setFlag(true), the delegate and the client have to be set before start().
std::shared_ptr<SegmentDownloader> SegmentDownloader::initWithUrl(const QString& url,
                                                                  const QString& folderPath,
                                                                  const QString& fileName,
                                                                  double duration, qint64 index) {
    std::shared_ptr<SegmentDownloader> loader(new SegmentDownloader);
    loader->m_downloadUrl = url;
    loader->m_filePath = folderPath;
    loader->m_fileName = fileName;
    loader->m_duration = duration;
    loader->m_index = index;
    return loader;
}

kit::DispatchQueue& SegmentDownloader::transferQueue() {
    static auto* queue = new kit::ConcurrentQueue(kTransferThreads); // lives for the process
    return *queue;
}

void SegmentDownloader::setDownLoadSession(std::shared_ptr<MediaHttpClient> client,
                                           QString referer) {
    std::lock_guard lock(m_mutex);
    m_client = std::move(client);
    m_referer = std::move(referer);
}

bool SegmentDownloader::checkIsDownload() const {
    if (m_filePath.isEmpty())
        return true;
    return QFileInfo::exists(m_filePath + QLatin1Char('/') + m_fileName);
}

bool SegmentDownloader::isInFlight() const {
    std::lock_guard lock(m_mutex);
    return m_inFlight > 0;
}

void SegmentDownloader::start(std::uint64_t run) {
    if (!m_flag)
        return;
    if (checkIsDownload()) {
        m_downloadSuccess = true;
        // Reported without m_mutex held, so the delegate may call isInFlight() or cancel() from
        // here.
        if (auto d = m_delegate.lock())
            d->segmentDownloadFinished(shared_from_this(), run);
        return;
    }
    std::shared_ptr<MediaHttpClient::Cancel> cancel;
    {
        std::lock_guard lock(m_mutex);
        // Checked under the lock that cancel() takes: either this start sees the stop, or the
        // stop sees and cancels this transfer.
        auto d = m_delegate.lock();
        // isRunCurrent() runs with m_mutex held, so an implementation must not call this loader's
        // locking methods: the mutex is not recursive.
        if (!m_flag || !d || !d->isRunCurrent(run))
            return;
        // One transfer per loader and run: a resume or a retry never doubles a live transfer.
        if (m_inFlight > 0 && m_flightRun == run && m_cancel && !m_cancel->isCancelled())
            return;
        cancel = std::make_shared<MediaHttpClient::Cancel>();
        m_cancel = cancel;
        // A count, not a flag: after a cancel, a new start can overlap the old transfer until that
        // one returns.
        ++m_inFlight;
        m_flightRun = run;
    }
    // The captured self keeps the loader alive until the transfer ends, even if the task drops it.
    transferQueue().async(
        [self = shared_from_this(), run, cancel] { self->transfer(run, cancel); });
}

void SegmentDownloader::cancel() {
    std::shared_ptr<MediaHttpClient::Cancel> cancel;
    {
        std::lock_guard lock(m_mutex);
        m_flag = false;
        // The copy lets the token be cancelled outside the lock and survive transfer() resetting
        // m_cancel meanwhile.
        cancel = m_cancel;
    }
    if (cancel)
        cancel->cancel();
}

void SegmentDownloader::transfer(std::uint64_t run,
                                 std::shared_ptr<MediaHttpClient::Cancel> cancel) {
    std::shared_ptr<MediaHttpClient> client;
    QString referer;
    QString temp;
    {
        std::lock_guard lock(m_mutex);
        client = m_client;
        referer = m_referer;
        // Overlapping transfers of this loader must not share a file: the first for id3.ts writes
        // id3.ts.part1, the next id3.ts.part2.
        temp = QStringLiteral("%1/%2.part%3").arg(m_filePath, m_fileName).arg(++m_attempt);
    }
    auto delegate = m_delegate.lock();
    bool ok = false;
    bool noSpace = false;
    bool notWritable = false;
    // A failure of any kind, a throw included, is a failed attempt that the task counts.
    try {
        if (client && !cancel->isCancelled()) {
            const auto result = client->download(
                m_downloadUrl, referer, temp,
                [&delegate, reported = qint64(0)](qint64 received) mutable {
                    if (delegate)
                        delegate->segmentProgress(received - reported);
                    // Totals become steps: 1000 and then 2500 received are reported as 1000 and
                    // 1500.
                    reported = received;
                },
                cancel.get(), m_range);
            ok = result.ok;
            noSpace = result.noSpace;
            notWritable = result.notWritable;
        }
    } catch (...) {
        ok = false;
    }
    const QString target = m_filePath + QLatin1Char('/') + m_fileName;
    if (ok)
        ok = std::rename(QFile::encodeName(temp).constData(),
                         QFile::encodeName(target).constData()) == 0;
    if (!ok)
        QFile::remove(temp);
    {
        std::lock_guard lock(m_mutex);
        --m_inFlight;
        // An older transfer that ends late must leave a newer one's token in place, or cancel()
        // could no longer reach it.
        if (m_cancel == cancel)
            m_cancel.reset();
    }
    // An earlier success outlives a later failure, while the next two flags describe this attempt
    // alone. They are set before the report so that the delegate can read them in its callback.
    m_downloadSuccess = ok || m_downloadSuccess;
    m_noSpace = !ok && noSpace;
    m_notWritable = !ok && notWritable;
    if (delegate) {
        if (ok)
            delegate->segmentDownloadFinished(shared_from_this(), run);
        else
            delegate->segmentDownloadFailed(shared_from_this(), run);
    }
}
