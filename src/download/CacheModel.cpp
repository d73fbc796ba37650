// The download task: playlist resolution on a global queue, the start loop that lets one segment
// transfer run at a time on a first start, the resume pass that restarts every missing segment
// together, the retry limit, progress, the key files, the local playlist and completion.
#include "download/CacheModel.h"

#include "download/DownloadEnvironment.h"
#include "download/DownloadPaths.h"
#include "download/DownloadSource.h"
#include "download/DownloadStore.h"
#include "download/DownloadTaskRecord.h"
#include "download/MediaCacheManager.h"
#include "download/MediaHttpClient.h"
#include "kit/core/AtomicFile.h"
#include "kit/core/DispatchQueue.h"
#include "kit/core/NotificationCenter.h"
#include "kit/core/StoredFile.h"
#include "kit/core/WebAddress.h"

#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <cerrno>

#include <sys/stat.h>

namespace {

// Takes one episode from its playlist address to a folder holding its segments and a local
// movie.m3u8. A first start resolves the playlist, stores keys and initialization sections,
// creates the loaders and starts them by permit; a later start reuses the loaders and restarts
// those still missing. Loaders report back to the task, which counts stored segments and completes
// once the count reaches the playlist's length. Pausing, stopping and failing raise m_run, so work
// of an older run drops out at its next isCurrent check. m_mutex guards the lists, counts and
// texts shared by the threads.
constexpr std::uint64_t kMaxAttempts = 6;
// Bounds of what a peer may hand a task before its segments: a 10-hour title of 2-second
// segments with long signed addresses stays well inside them.
constexpr qint64 kMaxPlaylistBytes = 8 * 1024 * 1024;
constexpr qsizetype kMaxPlaylistEntries = 20000;
// This limit and the next apply to each file, not to the task as a whole: fetchKeys passes them
// along with every single request.
constexpr qint64 kMaxKeyBytes = 4 * 1024;
constexpr qint64 kMaxMapBytes = 4 * 1024 * 1024;

// Joins the ASCII digits of the text in order, so "第12集" gives "12". A text without digits gives
// an empty string, which the caller's toLongLong turns into 0.
QString digitsOf(const QString& text) {
    QString digits;
    for (const QChar c : text)
        if (c >= '0' && c <= '9')
            digits += c;
    return digits;
}

QString withoutQuery(const QString& url) {
    const int q = url.indexOf('?');
    return q < 0 ? url : url.left(q);
}

// The query is cut off first because it may hold slashes of its own: "a/b.m3u8?p=c/d" gives "a/".
// Without a slash, lastIndexOf returns -1 and the result is empty.
QString directoryOf(const QString& url) {
    const QString base = withoutQuery(url);
    return base.left(base.lastIndexOf('/') + 1);
}

// Callers run on worker threads, so the message is handed to the main thread.
void toast(const QString& text) {
    kit::onMain([text] { DownloadEnvironment::current().showToast(text); });
}

} // namespace

std::shared_ptr<CacheModel> CacheModel::initWithDownUrl(const QString& downUrl,
                                                        const QString& mediaCollect,
                                                        const QString& mediaTitle,
                                                        const QString& mediaId) {
    std::shared_ptr<CacheModel> task(new CacheModel);
    task->m_downUrl = downUrl;
    // Title and episode text together name the task: the folder and the database row are both
    // found by this string. The two-argument arg() fills both places in one pass, so a "%2" inside
    // the title is not mistaken for a place marker.
    task->m_vodTitle = QStringLiteral("%1 %2").arg(mediaTitle, mediaCollect);
    task->m_mediaTitle = mediaTitle;
    task->m_vodId = mediaId;
    task->m_mediaIndex = digitsOf(mediaCollect).toLongLong();
    // A stand-by header, replaced by the one parsed from the real playlist once that has been
    // resolved.
    task->m_header = QStringLiteral(
        "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-MEDIA-SEQUENCE:0\n#EXT-X-TARGETDURATION:15\n");
    task->m_status = Waiting;
    return task;
}

std::shared_ptr<CacheModel> CacheModel::fromRecord(const store::CacheMediaRow& r) {
    std::shared_ptr<CacheModel> task(new CacheModel);
    task->m_vodTitle = r.vod_title;
    task->m_downUrl = r.downUrl;
    task->m_isok = r.isok;
    task->m_status = r.taskStatus;
    task->m_localPlayUrl = r.localPlayUrl;
    task->m_progress = r.progress;
    task->m_mediaTitle = r.vod_mediaTitle;
    task->m_vodId = r.vod_id;
    task->m_fileSize = r.fileSize;
    task->m_localPlayProgress = r.localPlayProgress;
    task->m_curTime = r.curTime;
    task->m_totalTime = r.totalTime;
    task->m_mediaIndex = r.mediaIndex;
    task->m_rowId = r.rowId;
    // Progress has two scales: a running task holds a fraction from 0 to 1, and 100 marks a
    // finished one. A row with 100 therefore overrides whatever status and isok were saved with
    // it. Loaders are not part of a row, so an unfinished task restored here goes through its
    // playlist again when continued.
    if (task->m_progress >= 100) {
        task->m_status = Finished;
        task->m_isok = true;
    }
    task->m_progressProperty.set(task->m_progress);
    return task;
}

CacheModel::~CacheModel() {
    cancelLoaders();
}

// Copies the fields under one lock, so the row does not mix values from before and after a
// segment's update. It takes m_mutex itself; the callers in this file do not hold it at that
// point.
store::CacheMediaRow CacheModel::record() const {
    std::lock_guard lock(m_mutex);
    store::CacheMediaRow r;
    r.vod_title = m_vodTitle;
    r.downUrl = m_downUrl;
    r.isok = m_isok;
    r.taskStatus = m_status;
    r.localPlayUrl = m_localPlayUrl;
    r.progress = m_progress;
    r.vod_mediaTitle = m_mediaTitle;
    r.vod_id = m_vodId;
    r.fileSize = m_fileSize;
    r.curTime = m_curTime;
    r.totalTime = m_totalTime;
    r.localPlayProgress = m_localPlayProgress;
    r.mediaIndex = m_mediaIndex;
    r.rowId = m_rowId;
    return r;
}

double CacheModel::progress() const {
    std::lock_guard lock(m_mutex);
    return m_progress;
}
bool CacheModel::isok() const {
    std::lock_guard lock(m_mutex);
    return m_isok;
}
QString CacheModel::localPlayUrl() const {
    std::lock_guard lock(m_mutex);
    return m_localPlayUrl;
}
void CacheModel::setLocalPlayUrl(const QString& url) {
    std::lock_guard lock(m_mutex);
    m_localPlayUrl = url;
}
double CacheModel::fileSize() const {
    std::lock_guard lock(m_mutex);
    return m_fileSize;
}
QString CacheModel::hostUrl() const {
    std::lock_guard lock(m_mutex);
    return m_hostUrl;
}
QString CacheModel::M3U8Header() const {
    std::lock_guard lock(m_mutex);
    return m_header;
}
QString CacheModel::oriM3U8Str() const {
    std::lock_guard lock(m_mutex);
    return m_oriM3U8Str;
}
bool CacheModel::downKeyIsOk() const {
    std::lock_guard lock(m_mutex);
    return m_downKeyIsOk;
}
M3U8Playlist CacheModel::playList() const {
    std::lock_guard lock(m_mutex);
    return m_playList;
}
std::vector<M3U8SegmentModel> CacheModel::tsArray() const {
    std::lock_guard lock(m_mutex);
    return m_tsArray;
}
std::vector<std::shared_ptr<SegmentDownloader>> CacheModel::downLoadArray() const {
    std::lock_guard lock(m_mutex);
    return m_loaders;
}

QString CacheModel::folderPath() const {
    return DownloadPaths::folderPath(m_vodTitle);
}

QString CacheModel::failureMessage() const {
    std::lock_guard lock(m_mutex);
    return m_failureMessage;
}

// Index 0 has no number in its name: 0 gives "init.mp4" and 1 gives "init1.mp4"; the key names
// below follow the same pattern. These names must keep matching the patterns in
// keepStoredWorkOfSource, or files of another source would survive its clearing.
QString CacheModel::mapFileName(int i) {
    return i == 0 ? QStringLiteral("init.mp4") : QStringLiteral("init%1.mp4").arg(i);
}

QString CacheModel::keyFileName(int i) {
    return i == 0 ? QStringLiteral("key.key") : QStringLiteral("key%1.key").arg(i);
}

// The index is the loader's place in the task's list, counted from 0, so the first file is
// "id0.ts" whatever name the server uses.
QString CacheModel::segmentFileName(qint64 index) {
    return QStringLiteral("id%1.ts").arg(index);
}

// An address written without a query is requested as resolved. One written with a query loses it
// and gets the current play key in its place: "a.ts?x=1" becomes "a.ts" followed by playKey.
QString CacheModel::segmentRequestUrl(const QString& resolved, const QString& writtenUri,
                                      const QString& playKey) {
    if (!writtenUri.contains('?'))
        return resolved;
    return withoutQuery(resolved) + playKey;
}

QString CacheModel::referer() const {
    return DownloadEnvironment::current().playRef();
}

// Created on first use and then shared by the playlist, key and segment requests of this task.
std::shared_ptr<MediaHttpClient> CacheModel::session() {
    std::lock_guard lock(m_mutex);
    if (!m_session)
        m_session = std::make_shared<MediaHttpClient>(50);
    return m_session;
}

// The caller holds m_mutex. Observers are told on the main thread through a weak pointer, so a
// pending update does not keep a discarded task alive. With notify false only the stored value
// changes.
void CacheModel::setProgressLocked(double value, bool notify) {
    m_progress = value;
    if (notify) {
        auto weak = weak_from_this();
        kit::onMain([weak, value] {
            if (auto self = weak.lock())
                self->m_progressProperty.set(value);
        });
    }
}

void CacheModel::saveRow() {
    // A task whose row could not be inserted when it was added (a full disk) gets it now; a
    // task being deleted never gets one back.
    auto weak = weak_from_this();
    DownloadStore::dao().updateCacheMediaWithModel(record(), [weak] {
        // A task that is already destroyed counts as removed, so a late write cannot bring its row
        // back.
        const auto self = weak.lock();
        return self && !self->m_removed;
    });
}

// Call it without holding m_mutex, since saving builds the row through record(), which locks. The
// list is notified on the main thread because this runs on worker threads too.
void CacheModel::updateLocalDB() {
    saveRow();
    kit::onMain([] {
        kit::NotificationCenter::defaultCenter().post(QStringLiteral("downarrayshouldupdate"));
    });
}

// The argument is ignored. Nothing is returned: callers look at the folder itself, and on failure
// m_writeError holds the cause for the message shown to the user.
void CacheModel::checkDirectoryIsCreateM3U8(bool) {
    const QString folder = folderPath();
    if (QDir().mkpath(folder))
        return;
    // mkpath does not say why: the first folder of the path that is missing tells.
    QString missing = folder;
    // Climbs until the parent exists. With only "a" present and "a/b/c" wanted, "a/b/c" is left
    // for "a/b", whose parent exists, so "a/b" is the folder to probe.
    while (!QFileInfo::exists(QFileInfo(missing).absolutePath()))
        missing = QFileInfo(missing).absolutePath();
    // Tries the creation once more only to read errno. If it now succeeds the first cause is lost,
    // and a general input/output error is recorded in its place.
    m_writeError = ::mkdir(QFile::encodeName(missing).constData(), 0700) == 0 ? EIO : errno;
}

// --- Start, pause, stop -------------------------------------------------------------------

void CacheModel::continueTask() {
    m_status = Downloading;
    m_writeError = 0;
    updateLocalDB();
    // Raising the number retires whatever an earlier start left running. The new value is captured
    // by the resume job below, which compares it before each loader.
    const std::uint64_t run = ++m_run;
    bool haveLoaders;
    {
        std::lock_guard lock(m_mutex);
        haveLoaders = !m_loaders.empty();
    }
    m_permitCv.notify_all(); // an older start loop ends
    if (!haveLoaders) {
        // The secret is added to the address for this request only; m_downUrl stays without it, so
        // each start appends a current one.
        down(m_downUrl + DownloadEnvironment::current().nowSecret());
        return;
    }
    auto self = shared_from_this();
    // The checks below touch the disk for each segment, so they run off the calling thread. The
    // captured shared pointer keeps the task alive until the job ends.
    kit::globalQueue().async([self, run] {
        if (!self->isCurrent(run) || self->m_status != Downloading)
            return;
        // The folder may have gone since the loaders last ran (removed by hand or by a
        // cleaner): without its source record nothing stored can be trusted, so the task starts
        // again from its playlist, which makes the folder, its keys and its record again.
        if (!DownloadSource::stored(self->folderPath())) {
            self->forgetLoaders();
            self->praseUrl(self->m_downUrl + DownloadEnvironment::current().nowSecret(), run);
            return;
        }
        self->forgetMissingFiles();
        const auto client = self->session();
        const QString ref = self->referer();
        // Works on a copy of the list, so m_mutex is free while loaders start and their callbacks
        // can take it. No permit is waited for here, hence the missing segments run together.
        for (const auto& loader : self->downLoadArray()) {
            if (!self->isCurrent(run) || self->m_status != Downloading)
                return;
            if (loader->downloadSuccess())
                continue;
            loader->setDownLoadSession(client, ref);
            loader->setFlag(true);
            loader->start(run);
        }
        // Every segment may already be stored (the last one landed while the task was paused).
        self->checkComplete(run);
    });
}

// The loaders and the set of known entries must be emptied together: startDownloadVideo skips an
// entry found in m_downloadUrls, so a set left filled would yield no new loaders.
void CacheModel::forgetLoaders() {
    std::lock_guard lock(m_mutex);
    for (const auto& loader : m_loaders)
        loader->cancel();
    m_loaders.clear();
    m_downloadUrls.clear();
    m_stored.clear();
    m_failed.clear();
    m_completing = false;
}

// Brings the counts back in line with the disk before a resume. A loader that counts as done but
// whose file check fails becomes open again and leaves m_stored. A missing key or initialization
// file clears m_downKeyIsOk, which makes createLocalM3U8file fetch them again.
void CacheModel::forgetMissingFiles() {
    std::lock_guard lock(m_mutex);
    bool forgot = false;
    for (const auto& loader : m_loaders) {
        if (loader->downloadSuccess() && !loader->checkIsDownload()) {
            loader->setDownloadSuccess(false);
            m_stored.erase(loader->index());
            forgot = true;
        }
    }
    const QString folder = folderPath();
    for (int i = 0; i < static_cast<int>(m_keys.size()) && m_downKeyIsOk; ++i)
        m_downKeyIsOk = QFileInfo::exists(folder + QLatin1Char('/') + keyFileName(i));
    for (int i = 0; i < static_cast<int>(m_maps.size()) && m_downKeyIsOk; ++i)
        m_downKeyIsOk = QFileInfo::exists(folder + QLatin1Char('/') + mapFileName(i));
    // Progress may fall here, which segmentDownloadFinished never lets it do. With 200 segments,
    // 180 stored and 3 files gone, it becomes 177/200 = 0.885. The maximum with 1 avoids dividing
    // by an empty playlist's length.
    if (forgot && !m_isok)
        setProgressLocked(static_cast<float>(m_stored.size()) /
                              static_cast<float>(std::max<qint64>(1, m_playList.length)),
                          true);
}

// The run number is read now, not when the job starts, so a pause in between makes the queued job
// return at once.
void CacheModel::down(const QString& url) {
    auto self = shared_from_this();
    const std::uint64_t run = m_run;
    kit::globalQueue().async([self, url, run] { self->praseUrl(url, run); });
}

// Copies the pointers under the lock and cancels after releasing it, so callbacks that need
// m_mutex are not held up. Loaders that have their file are left alone.
void CacheModel::cancelLoaders() {
    std::vector<std::shared_ptr<SegmentDownloader>> loaders;
    std::shared_ptr<MediaHttpClient::Cancel> fetch;
    {
        std::lock_guard lock(m_mutex);
        loaders = m_loaders;
        fetch = m_fetchCancel;
    }
    if (fetch)
        fetch->cancel();
    for (const auto& loader : loaders)
        if (!loader->downloadSuccess())
            loader->cancel();
}

// The status and the run number change before the transfers are cancelled. The failures those
// cancelled transfers report then belong to an old run and are not counted as attempts. The notify
// wakes a start loop waiting for a permit so that it can end.
void CacheModel::pauseTask() {
    m_status = Paused;
    ++m_run;
    m_permitCv.notify_all();
    updateLocalDB();
    cancelLoaders();
}

void CacheModel::celluarNettypeStopTask() {
    m_status = StoppedOnCellular;
    ++m_run;
    m_permitCv.notify_all();
    updateLocalDB();
    cancelLoaders();
}

// Leaves the status and the row to the caller: deleteTask and failTask set their own status before
// calling it.
void CacheModel::stopTask() {
    ++m_run;
    m_permitCv.notify_all();
    cancelLoaders();
}

void CacheModel::deleteTask() {
    // Set before anything else, so a row update still under way finds the task removed and does
    // not insert it again. A finished task has no transfers to stop and keeps its status.
    m_removed = true;
    if (!isok()) {
        m_status = Deleted;
        stopTask();
    }
    // The folder and the row go together: on a full disk the row can go only once the folder's
    // space is free.
    MediaCacheManager::deleteCacheMediaWithTitle(m_vodTitle, m_rowId);
}

// --- Playlist resolution --------------------------------------------------------------------

void CacheModel::failResolution(int code, std::uint64_t run, const QString& why) {
    // The code appears in the user's message, while the reason goes to the log and to
    // failureMessage(). Code 7 stands for a playlist without segments; code 8 for one that is
    // empty, could not be fetched or raised an exception.
    failPlaylist(QStringLiteral("缓存任务开始失败，请手动重试\n错误码%1").arg(code), run, why);
}

// A run that was paused or replaced meanwhile must not mark the task as failed, so it leaves
// first. The job for the manager holds a shared pointer, which keeps the task alive until the
// manager has been told.
void CacheModel::failPlaylist(const QString& text, std::uint64_t run, const QString& why) {
    if (!isCurrent(run))
        return;
    qWarning().noquote() << "download" << m_vodTitle << "failed:" << why;
    {
        std::lock_guard lock(m_mutex);
        m_failureMessage = why;
    }
    toast(text);
    m_status = Failed;
    ++m_run;
    auto self = shared_from_this();
    kit::onMain([self] { MediaCacheManager::manager().downloadFaildWithModel(self); });
    updateLocalDB();
}

// Nothing a server sends may end the worker thread or leave the task parsing for ever.
void CacheModel::praseUrl(const QString& url, std::uint64_t run) {
    try {
        praseUrlUnguarded(url, run);
    } catch (const std::exception& e) {
        failResolution(8, run, QStringLiteral("playlist handling failed: ") + e.what());
    } catch (...) {
        failResolution(8, run, QStringLiteral("playlist handling failed"));
    }
}

// Runs on a worker thread and blocks on the network. Each long step is followed by an isCurrent
// check, because the task may have been paused or restarted during the wait. The folder is not
// touched until the playlist has been accepted as complete and copyable.
void CacheModel::praseUrlUnguarded(const QString& url, std::uint64_t run) {
    if (!isCurrent(run))
        return;
    {
        std::lock_guard lock(m_mutex);
        m_failureMessage.clear();
    }
    m_status = Parsing;
    if (!kit::isWebAddress(url)) {
        toast(QStringLiteral("您添加的资源不能缓存"));
        {
            std::lock_guard lock(m_mutex);
            m_failureMessage = QStringLiteral("not an http or https address");
        }
        m_status = Failed;
        ++m_run;
        // The queue is told, so that a task that can never run does not hold the queue.
        auto self = shared_from_this();
        kit::onMain([self] { MediaCacheManager::manager().downloadFaildWithModel(self); });
        return;
    }
    const auto client = session();
    const QString ref = referer();
    const QString playKey = DownloadEnvironment::current().nowSecret();
    auto cancel = std::make_shared<MediaHttpClient::Cancel>();
    {
        std::lock_guard lock(m_mutex);
        if (m_fetchCancel)
            m_fetchCancel->cancel();
        m_fetchCancel = cancel;
    }
    // A pause that came before the new cancel object was registered could not reach it, so the run
    // is checked again before the first request.
    if (!isCurrent(run))
        return;

    // A playlist that failed, came with an error status or arrived cut short is no playlist:
    // its text is dropped, so the task fails as for a missing playlist. One beyond the bounds is
    // refused unread, as a format that cannot be copied.
    // After a redirect, the addresses a playlist names are relative to the address that
    // answered, as the player resolves them: `answered` is set to it.
    QString fetchError;
    QString tooBig;
    const auto fetch = [&](const QString& from, QString* answered) {
        QByteArray body;
        const MediaHttpClient::Result r =
            client->get(from, ref, &body, cancel.get(), {}, kMaxPlaylistBytes);
        *answered = r.url.isEmpty() ? from : r.url;
        if (r.tooLarge)
            tooBig = QStringLiteral("playlist larger than %1 bytes").arg(kMaxPlaylistBytes);
        if (!r.ok) {
            fetchError = QStringLiteral("playlist fetch failed: ") + r.error;
            return QString();
        }
        QString text = QString::fromUtf8(body);
        // Entries are counted in the raw text, so an oversized playlist is turned down before it
        // is parsed into segments. The empty return is told apart from a failed fetch by tooBig,
        // which callers test first.
        if (text.count(QLatin1String("#EXTINF:")) > kMaxPlaylistEntries) {
            tooBig = QStringLiteral("playlist of more than %1 entries").arg(kMaxPlaylistEntries);
            return QString();
        }
        return text;
    };
    const QString formatRefused = QStringLiteral("缓存任务开始失败，该视频格式不能缓存");
    // What was asked for names the title in its source record; where it answered from does not.
    QString askedUrl = url;
    QString mediaUrl;
    QString text = fetch(url, &mediaUrl);
    if (!tooBig.isEmpty())
        return failPlaylist(formatRefused, run, tooBig);
    ParsedM3U8 parsed = M3U8Playlist::parse(text, QUrl(mediaUrl));
    QString masterUnsupported;
    // Follows a master playlist one level down, to the last variant in the parsed list. If that
    // answer were a master playlist too, it would fail below for having no #EXTINF entries.
    if (parsed.isMaster && !parsed.variants.empty()) {
        masterUnsupported = parsed.unsupported;
        const M3U8Variant& v = parsed.variants.back();
        const QString asked = M3U8Playlist::resolve(QUrl(askedUrl), v.uri);
        // A variant with its own query is used as written; one without gets the play key appended.
        // The same choice is made for the address asked for and for the one actually fetched.
        askedUrl = v.uri.contains('?') ? asked : asked + playKey;
        text = fetch(v.uri.contains('?') ? v.url : v.url + playKey, &mediaUrl);
        if (!tooBig.isEmpty())
            return failPlaylist(formatRefused, run, tooBig);
        parsed = M3U8Playlist::parse(text, QUrl(mediaUrl));
    }
    if (!isCurrent(run))
        return;
    {
        std::lock_guard lock(m_mutex);
        m_oriM3U8Str = text;
        m_hostUrl = directoryOf(mediaUrl);
    }
    if (text.isEmpty())
        return failResolution(8, run,
                              fetchError.isEmpty() ? QStringLiteral("empty playlist") : fetchError);
    // An answer that is no playlist, such as an HTML page sent with a success status, ends here.
    if (!text.contains(QLatin1String("#EXTINF:")) || parsed.segments.empty())
        return failResolution(7, run, QStringLiteral("no segments in the playlist"));
    // Only a whole title can be copied: a live window changes while it is fetched and has no end.
    if (parsed.isLive())
        return failPlaylist(QStringLiteral("缓存任务开始失败，直播内容不能缓存"), run,
                            QStringLiteral("live playlist (no end tag, not VOD)"));
    // Parsing the variant has replaced the master's result, so the master's objection was kept
    // aside and takes precedence.
    const QString unsupported =
        masterUnsupported.isEmpty() ? parsed.unsupported : masterUnsupported;
    if (!unsupported.isEmpty())
        return failPlaylist(formatRefused, run,
                            QStringLiteral("unsupported playlist: ") + unsupported);

    // The play key goes into a copy. parsed.segments keeps the addresses as parsed, and those are
    // what the source record is built from further down.
    std::vector<M3U8SegmentModel> segments = parsed.segments;
    for (auto& seg : segments)
        seg.url = segmentRequestUrl(seg.url, seg.locationUrl, playKey);
    {
        std::lock_guard lock(m_mutex);
        m_header = parsed.header;
        m_tsArray = segments;
        m_keys = parsed.keys;
        m_maps = parsed.maps;
        // True at once when there is nothing to fetch; otherwise it stays false until the files
        // are stored or found unchanged.
        m_downKeyIsOk = m_keys.empty() && m_maps.empty();
        m_playList.initWithSegmentArray(segments);
        m_playList.uuid = m_vodTitle;
    }
    checkDirectoryIsCreateM3U8(true);
    if (!QFileInfo(folderPath()).isDir())
        return failTask(run, QStringLiteral("the task's folder could not be made"), m_writeError);
    // Half-written files of an earlier run (a crash) are never taken as segments.
    QDirIterator parts(folderPath(), {QStringLiteral("*.part*")}, QDir::Files);
    while (parts.hasNext())
        QFile::remove(parts.next());
    // The folder names its task, so that a start whose database lost the row lists it again.
    const QByteArray taskRecord = DownloadTaskRecord::describe(record());
    m_writeError = 0;
    // The record is rewritten only when its content differs. m_writeError was cleared just before,
    // so a failure here cannot report the cause of an earlier one.
    if (DownloadTaskRecord::stored(folderPath()) != taskRecord &&
        !writeInFolder(QLatin1String(DownloadTaskRecord::kFileName), taskRecord))
        return failTask(run, QStringLiteral("the task record could not be written"), m_writeError);

    std::vector<SideFile> sideFiles;
    QString keyError;
    // Keys and initialization sections are held in memory first. If one cannot be fetched, the
    // task fails with the stored segments and their record still untouched.
    if ((!parsed.keys.empty() || !parsed.maps.empty()) &&
        !fetchKeys(cancel.get(), &sideFiles, &keyError)) {
        if (isCurrent(run))
            failTask(run, QStringLiteral("a key or initialization section could not be fetched: ") +
                              keyError);
        return;
    }
    if (!isCurrent(run))
        return;
    const QByteArray source =
        DownloadSource::describe(askedUrl, parsed.segments, parsed.keys, parsed.maps);
    QString keepError;
    if (!keepStoredWorkOfSource(source, sideFiles, &keepError)) {
        failTask(run, keepError, m_writeError);
        return;
    }
    if (!isCurrent(run))
        return;
    startDownloadVideo(run);
}

// Decides whether segments already in the folder belong to the playlist just read. A matching
// record and matching side files keep everything; an unreadable file stops the task without
// deleting; any other difference clears the folder and writes the new keys and record. Returns
// false with the reason in `why`.
bool CacheModel::keepStoredWorkOfSource(const QByteArray& record,
                                        const std::vector<SideFile>& files, QString* why) {
    using Status = kit::StoredFile::Status;
    const QString folder = folderPath();
    // A stored file that is there but cannot be read says nothing about what it holds: the
    // stored work is neither reused nor discarded, and the task waits until it can be read.
    QString unreadable;
    const kit::StoredFile storedRecord = DownloadSource::read(folder);
    if (storedRecord.status == Status::Unreadable)
        unreadable =
            QLatin1String(DownloadSource::kFileName) + QStringLiteral(": ") + storedRecord.error;
    bool same = storedRecord.status == Status::Read && storedRecord.bytes == record;
    // Stops at the first difference. A changed key is enough to discard the stored segments, even
    // when the source record is the same.
    for (size_t i = 0; i < files.size() && same; ++i) {
        const kit::StoredFile stored =
            kit::readStoredFile(folder + QLatin1Char('/') + files[i].name, files[i].bytes.size());
        if (stored.status == Status::Unreadable)
            unreadable = files[i].name + QStringLiteral(": ") + stored.error;
        same = stored.status == Status::Read && stored.bytes == files[i].bytes;
    }
    m_writeError = 0;
    if (!unreadable.isEmpty()) {
        *why = QStringLiteral("a stored file cannot be read (%1); the stored files are left as "
                              "they are until it can be")
                   .arg(unreadable);
        return false;
    }
    if (same) {
        std::lock_guard lock(m_mutex);
        m_downKeyIsOk = true;
        return true;
    }
    *why = QStringLiteral("the keys or the source record could not be written");
    // The record goes first: a start interrupted from here on finds none and clears again.
    if (!DownloadSource::forget(folder))
        return false;
    QDir dir(folder);
    // QDir::System also lists entries such as broken links, which Files alone leaves out and which
    // would otherwise keep their names occupied.
    const QStringList stale =
        dir.entryList({QStringLiteral("id*.ts"), QStringLiteral("key*.key"),
                       QStringLiteral("init*.mp4"), QStringLiteral("movie.m3u8")},
                      QDir::Files | QDir::System);
    for (const QString& name : stale)
        dir.remove(name);
    if (!stale.isEmpty())
        qInfo().noquote() << "download" << m_vodTitle
                          << "does not match the files stored for it; downloading it again";
    bool reset = false;
    {
        std::lock_guard lock(m_mutex);
        // The segments behind the old progress are gone, so it returns to 0. The row is saved
        // after the lock is released, because building it locks again.
        if (m_progress != 0) {
            setProgressLocked(0, true);
            reset = true;
        }
    }
    if (reset)
        updateLocalDB();
    // The source record is written last and only if the key files succeeded. Its presence thus
    // means they are complete; an interruption before it leaves no record, and the next start
    // clears again.
    return writeKeys(files) && writeInFolder(QLatin1String(DownloadSource::kFileName), record);
}

// Fetches the keys, then the initialization sections, into memory without writing any. The list is
// copied under the lock so that no request runs while holding it. Both `cancel` and `why` may be
// null, as in the call from createLocalM3U8file. On failure `out` may hold the files fetched so
// far.
bool CacheModel::fetchKeys(MediaHttpClient::Cancel* cancel, std::vector<SideFile>* out,
                           QString* why) {
    struct Source {
        QString url;
        QString name;
        MediaHttpClient::ByteRange range;
        qint64 maxBytes;
    };
    std::vector<Source> sources;
    {
        std::lock_guard lock(m_mutex);
        for (int i = 0; i < static_cast<int>(m_keys.size()); ++i)
            sources.push_back({m_keys[i].url, keyFileName(i), {}, kMaxKeyBytes});
        for (int i = 0; i < static_cast<int>(m_maps.size()); ++i)
            sources.push_back({m_maps[i].url,
                               mapFileName(i),
                               {m_maps[i].rangeOffset, m_maps[i].rangeLength},
                               kMaxMapBytes});
    }
    const auto client = session();
    const QString ref = referer();
    out->clear();
    for (const Source& source : sources) {
        QByteArray body;
        QString error = QStringLiteral("no address");
        bool got = false;
        // A fetch that ran out of its deadline is not tried again: the peer would only hold
        // the task as long once more.
        bool expired = false;
        // Up to six tries for each file, ending early on success or on an expired deadline. An
        // empty address makes no try at all, which leaves "no address" as the error.
        for (std::uint64_t attempt = 0;
             attempt < kMaxAttempts && !got && !expired && !source.url.isEmpty(); ++attempt) {
            const MediaHttpClient::Result r =
                client->get(source.url, ref, &body, cancel, source.range, source.maxBytes);
            // A successful answer without content counts as a failure, since an empty key or
            // initialization file would make the copy unplayable.
            got = r.ok && !body.isEmpty();
            expired = r.expired;
            error = r.ok ? QStringLiteral("empty body") : r.error;
        }
        if (!got) {
            if (why)
                *why = source.name + QStringLiteral(": ") + error;
            return false;
        }
        out->push_back({source.name, body});
    }
    return true;
}

// Stops at the first file that cannot be written, with its cause left in m_writeError.
// m_downKeyIsOk becomes true only when every file is in place.
bool CacheModel::writeKeys(const std::vector<SideFile>& files) {
    m_writeError = 0;
    bool ok = true;
    for (size_t i = 0; i < files.size() && ok; ++i)
        ok = writeInFolder(files[i].name, files[i].bytes);
    std::lock_guard lock(m_mutex);
    m_downKeyIsOk = ok;
    return ok;
}

// --- Segment loop ---------------------------------------------------------------------------

bool CacheModel::waitPermit(std::uint64_t run) {
    std::unique_lock lock(m_mutex);
    // Wakes for a free permit, but also when the run is over or the task is no longer downloading;
    // otherwise the start loop would wait for a permit that may never come.
    m_permitCv.wait(lock,
                    [&] { return m_permits > 0 || !isCurrent(run) || m_status != Downloading; });
    // Tested before the permit is taken, so a loop that is ending does not use one up.
    if (!isCurrent(run) || m_status != Downloading)
        return false;
    --m_permits;
    return true;
}

void CacheModel::releasePermit() {
    {
        std::lock_guard lock(m_mutex);
        ++m_permits;
    }
    m_permitCv.notify_all();
}

// Makes one loader for each playlist entry, turns the playlist into its local form and then feeds
// the loaders one at a time. It occupies its worker thread until the last loader has been started
// or the run ends.
void CacheModel::startDownloadVideo(std::uint64_t run) {
    m_status = Downloading;
    checkDirectoryIsCreateM3U8(true);
    // A process killed in the middle of writing the playlist or a key leaves its temporary file;
    // this task is the folder's only writer.
    kit::removeStaleTemporaries(folderPath());
    std::vector<std::shared_ptr<SegmentDownloader>> loaders;
    {
        std::lock_guard lock(m_mutex);
        const QString folder = folderPath();
        for (const auto& seg : m_tsArray) {
            // Every entry of the playlist is a segment of its own: a file named again with
            // another byte range, or even the same entry twice, still takes its place in the
            // copy, so the copy lists as many segments as the source and the count completes.
            const QString key = QStringLiteral("%1|%2|%3|%4")
                                    .arg(seg.url)
                                    .arg(seg.rangeOffset)
                                    .arg(seg.rangeLength)
                                    .arg(seg.index);
            // An entry that already has a loader from an earlier call is not given a second one.
            if (m_downloadUrls.count(key))
                continue;
            const qint64 index = static_cast<qint64>(m_loaders.size());
            auto loader = SegmentDownloader::initWithUrl(seg.url, folder, segmentFileName(index),
                                                         seg.duration, index);
            loader->setByteRange({seg.rangeOffset, seg.rangeLength});
            // The loader gets a weak pointer; a shared one would form a cycle with m_loaders, and
            // neither side would be freed.
            loader->setDelegate(weak_from_this());
            m_loaders.push_back(loader);
            m_downloadUrls.insert(key);
        }
        if (!m_loaders.empty()) {
            std::vector<M3U8SegmentModel> local;
            for (size_t i = 0; i < m_loaders.size(); ++i) {
                M3U8SegmentModel entry;
                entry.duration = m_loaders[i]->duration();
                entry.locationUrl = m_loaders[i]->fileName();
                entry.index = m_loaders[i]->index();
                // Key, initialization section and discontinuity are taken over by position, so the
                // loaders must stand in the same order as m_tsArray.
                if (i < m_tsArray.size()) {
                    entry.keyIndex = m_tsArray[i].keyIndex;
                    entry.mapIndex = m_tsArray[i].mapIndex;
                    entry.discontinuity = m_tsArray[i].discontinuity;
                }
                local.push_back(entry);
            }
            // Completion is counted against this length, so it is carried across the change to
            // local file names.
            const qint64 length = m_playList.length;
            m_playList.segmentArray = std::move(local);
            m_playList.length = length;
        }
        // Set to exactly one, dropping permits that callbacks of an earlier run left over. The
        // first loader takes it (1 to 0), the loop waits, and its finish raises it to 1 for the
        // second loader.
        m_permits = 1;
        loaders = m_loaders;
    }
    const auto client = session();
    const QString ref = referer();
    for (const auto& loader : loaders) {
        if (!waitPermit(run))
            return;
        loader->setDownLoadSession(client, ref);
        loader->setFlag(true);
        loader->start(run);
    }
}

// Received bytes only feed the manager's counter; the task's own progress counts whole segments.
void CacheModel::segmentProgress(qint64 received) {
    MediaCacheManager::manager().addReceivedBytes(received);
}

// Called by a loader once its segment is stored, possibly on several threads at once during a
// resume. The counting happens under the lock; saving, writing the playlist and informing others
// follow after it is released.
void CacheModel::segmentDownloadFinished(const std::shared_ptr<SegmentDownloader>& loader,
                                         std::uint64_t run) {
    bool complete = false;
    bool changed = false;
    {
        std::lock_guard lock(m_mutex);
        // Returned even for a repeated or outdated report, because the loop may be waiting for
        // just this permit.
        ++m_permits;
        if (m_status == Finished || m_stored.count(loader->index()))
            ;
        else {
            // Counted even when the run is over: the file is on disk, so the next resume need not
            // fetch it. Progress and completion below are left to the current run.
            m_stored.insert(loader->index());
            m_failed.erase(loader->index());
            const qint64 status = m_status;
            if (isCurrent(run) && status != Deleted && status != Failed && status != Paused &&
                status != StoppedOnCellular) {
                const double p = static_cast<float>(m_stored.size()) /
                                 static_cast<float>(std::max<qint64>(1, m_playList.length));
                // Keeps progress from moving backwards. A task restored at 0.6 whose new loaders
                // have reported 10 of 100 segments stays at 0.6 until the count reaches 60.
                if (p >= m_progress && !m_isok) {
                    setProgressLocked(p, true);
                    changed = true;
                }
                // Several last segments may report together; m_completing lets just one of them
                // write the playlist and finish the task.
                if (static_cast<qint64>(m_stored.size()) >= m_playList.length && !m_completing) {
                    m_completing = true;
                    complete = true;
                }
            }
        }
    }
    m_permitCv.notify_all();
    if (!isCurrent(run))
        return;
    if (changed)
        updateLocalDB();
    if (complete) {
        if (createLocalM3U8file())
            downMediaSuccess();
        else {
            {
                // Cleared again so that a later start can make another attempt at completing.
                std::lock_guard lock(m_mutex);
                m_completing = false;
            }
            failTask(run, QStringLiteral("the local playlist could not be written"), m_writeError);
        }
    }
}

// With all segments stored, no loader is started and no callback arrives, so a resume has to test
// for completion itself. It shares m_completing with segmentDownloadFinished, so the two cannot
// both complete the task. The test for loaders keeps an empty task from counting as complete.
void CacheModel::checkComplete(std::uint64_t run) {
    bool complete = false;
    {
        std::lock_guard lock(m_mutex);
        if (isCurrent(run) && m_status == Downloading && !m_completing && !m_loaders.empty() &&
            static_cast<qint64>(m_stored.size()) >= m_playList.length) {
            m_completing = true;
            complete = true;
        }
    }
    if (complete) {
        if (createLocalM3U8file())
            downMediaSuccess();
        else {
            {
                std::lock_guard lock(m_mutex);
                m_completing = false;
            }
            failTask(run, QStringLiteral("the local playlist could not be written"), m_writeError);
        }
    }
}

// The status is set before stopTask raises the run number and cancels the transfers, so their late
// reports are ignored and the saved row already says Failed. `writeError` is an errno value that
// selects the message; values other than those tested below lead to the general one.
void CacheModel::failTask(std::uint64_t run, const QString& why, int writeError) {
    if (!isCurrent(run))
        return;
    qWarning().noquote() << "download" << m_vodTitle << "failed:" << why;
    {
        std::lock_guard lock(m_mutex);
        m_failureMessage = why;
    }
    m_status = Failed;
    stopTask();
    updateLocalDB();
    // A retry cannot help while the storage is full or cannot be written: the message says so.
    if (writeError == ENOSPC || writeError == EDQUOT)
        toast(QStringLiteral("%1 下载失败,存储空间不足").arg(m_vodTitle));
    else if (writeError == EROFS || writeError == EACCES || writeError == EPERM)
        toast(QStringLiteral("%1 下载失败,存储空间不可写入").arg(m_vodTitle));
    else
        toast(QStringLiteral("%1 下载失败,请重试").arg(m_vodTitle));
    auto self = shared_from_this();
    kit::onMain([self] { MediaCacheManager::manager().downloadFaildWithModel(self); });
}

void CacheModel::segmentDownloadFailed(const std::shared_ptr<SegmentDownloader>& loader,
                                       std::uint64_t run) {
    const qint64 status = m_status;
    // Failures caused by a pause, a stop or a deletion end here and do not use up an attempt.
    if (!isCurrent(run) || status == Finished || status == Failed || status == Deleted ||
        status == Paused || status == StoppedOnCellular)
        return;
    {
        std::lock_guard lock(m_mutex);
        m_failed.insert(loader->index());
    }
    // A full disk fails every attempt the same way: the task stops at once and says why.
    if (loader->failedForSpace()) {
        releasePermit();
        return failTask(run, QStringLiteral("segment %1: no space left").arg(loader->index()),
                        ENOSPC);
    }
    if (loader->failedNotWritable()) {
        releasePermit();
        // EROFS stands for any reason the folder is not writable; failTask shows the same message
        // for all of them.
        return failTask(run, QStringLiteral("segment %1: folder not writable").arg(loader->index()),
                        EROFS);
    }
    // Failures one to five start the same segment again, and the sixth fails the task. The permit
    // is kept during these retries, so on a first start no other segment begins meanwhile.
    if (loader->addFailure() < kMaxAttempts) {
        loader->setFlag(true);
        loader->start(run);
        return;
    }
    releasePermit();
    failTask(run,
             QStringLiteral("segment %1 failed %2 times").arg(loader->index()).arg(kMaxAttempts));
}

// --- Completion -----------------------------------------------------------------------------

bool CacheModel::createLocalM3U8file() {
    m_writeError = 0;
    checkDirectoryIsCreateM3U8(true);
    bool keyOk;
    {
        std::lock_guard lock(m_mutex);
        keyOk = (m_keys.empty() && m_maps.empty()) || m_downKeyIsOk;
    }
    // Reached when key or initialization files have gone missing since they were stored. They are
    // fetched again before the playlist is written, because the playlist names them.
    if (!keyOk) {
        std::vector<SideFile> files;
        if (!fetchKeys(nullptr, &files, nullptr) || !writeKeys(files))
            return false;
    }
    QString text;
    {
        std::lock_guard lock(m_mutex);
        // Receives the same naming functions that were used to store the files, so the names in
        // the playlist and on disk agree. The text is built under the lock and written after it.
        text = M3U8Playlist::localText(m_header, m_playList.segmentArray, m_keys, &keyFileName,
                                       m_maps, &mapFileName);
    }
    return writeInFolder(QStringLiteral("movie.m3u8"), text.toUtf8());
}

bool CacheModel::writeInFolder(const QString& name, const QByteArray& data) {
    const bool ok = kit::writeFileAtomically(folderPath() + QLatin1Char('/') + name, data);
    // errno is saved straight after the write, before another call can change it. A successful
    // write leaves m_writeError as it was, so callers clear it first.
    const int error = errno;
    if (!ok)
        m_writeError = error;
    return ok;
}

void CacheModel::downMediaSuccess() {
    const QString url =
        DownloadPaths::localPlayUrl(DownloadEnvironment::current().localSeverPath(), m_vodTitle);
    {
        std::lock_guard lock(m_mutex);
        m_isok = true;
        m_status = Finished;
        m_localPlayUrl = url;
        // 100 is the marker of a finished task, not a fraction, so observers are not sent it;
        // their last value is the fraction from the final segment.
        setProgressLocked(100, false);
        // The folder's size in bytes is stored in units of 1024 × 1024: 52428800 bytes become 50.
        m_fileSize =
            static_cast<float>(DownloadPaths::sizeAtPath(folderPath())) / 1024.0f / 1024.0f;
    }
    // The finished row is handed over for saving before the user and the manager hear of the
    // completion.
    updateLocalDB();
    toast(QStringLiteral("%1\n已缓存完成").arg(m_vodTitle));
    auto self = shared_from_this();
    kit::onMain([self] { MediaCacheManager::manager().downloadSuccessWithModel(self); });
}
