// Search history, the picked picture, the login refresh, sign-out and the cache chores.
#include "store/LocalDBManager.h"

#include "kit/core/AppPaths.h"
#include "kit/core/AtomicFile.h"
#include "kit/core/DispatchQueue.h"
#include "kit/core/Settings.h"
#include "store/QRXDao.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>

namespace store {

namespace {

// Runs small chores over the settings, the file system and hooks supplied by other layers. The
// hooks are the state shared between threads: setters store them under one mutex, and the methods
// that use them copy them under that mutex and call the copies after releasing it. The history
// methods hold no list of their own and read the settings array afresh on each call. Clearing and
// measuring caches run as tasks on the global queue and report through callbacks there.
const QString kHistoryKey = QStringLiteral("searchHistoryWord");

// Long words are kept as their first 14 UTF-16 units (a word of 15 stays whole), never cutting
// a character that takes two units in half.
QString historyWord(const QString& word) {
    // A word of 16 units comes back as 14, or as 13 when its 14th unit is the first half of a
    // pair.
    if (word.size() < 16)
        return word;
    qsizetype keep = 14;
    if (word[keep - 1].isHighSurrogate())
        --keep;
    return word.left(keep);
}

// Removes every item directly inside `folder`; failures are ignored and links are removed, not
// followed.
void emptyFolder(const QString& folder) {
    // Hidden and System bring in dot files and broken links, which the listing would otherwise
    // omit. Without NoDotAndDotDot the loop would reach the folder itself and its parent. A
    // missing folder gives an empty list.
    const QFileInfoList items = QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden |
                                                           QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& item : items) {
        // isDir() follows links, so a link to a folder needs the second test: it is then removed
        // as a file and its target stays.
        if (item.isDir() && !item.isSymLink())
            QDir(item.absoluteFilePath()).removeRecursively();
        else
            QFile::remove(item.absoluteFilePath());
    }
}

} // namespace

LocalDBManager& LocalDBManager::manager() {
    // Made once even when several threads arrive together, and never deleted, so no destructor
    // runs at exit.
    static LocalDBManager* instance = new LocalDBManager();
    return *instance;
}

void LocalDBManager::setLoginRefresher(std::shared_ptr<LoginRefresher> refresher) {
    std::lock_guard lock(m_mutex);
    m_refresher = std::move(refresher);
}

void LocalDBManager::setCacheDeleter(std::function<void()> deleter) {
    std::lock_guard lock(m_mutex);
    m_cacheDeleter = std::move(deleter);
}

void LocalDBManager::setProgressDismisser(std::function<void()> dismisser) {
    std::lock_guard lock(m_mutex);
    m_progressDismisser = std::move(dismisser);
}

bool LocalDBManager::hasCacheDeleter() const {
    std::lock_guard lock(m_mutex);
    return bool(m_cacheDeleter);
}

bool LocalDBManager::hasProgressDismisser() const {
    std::lock_guard lock(m_mutex);
    return bool(m_progressDismisser);
}

void LocalDBManager::userLogin() {
    std::shared_ptr<LoginRefresher> refresher;
    {
        std::lock_guard lock(m_mutex);
        refresher = m_refresher;
    }
    // Called without the lock: the mutex is not recursive, so a refresher that set a hook from
    // here would deadlock. The local pointer keeps it alive if it is replaced meanwhile.
    if (refresher) {
        refresher->getUserInfo();
        refresher->initNetData();
    }
    QRXDao::dao().dbInit();
}

void LocalDBManager::userLogout() {
    model::UserModelPtr user = model::UserModel::current();
    // The tokens are emptied on the old record before it is replaced, because code still holding
    // that record would otherwise keep seeing them.
    user->setToken(QStringLiteral(""));
    user->setToken_id(QStringLiteral(""));
    auto fresh = std::make_shared<model::UserModel>();
    model::UserModel::setCurrent(fresh);
    std::shared_ptr<LoginRefresher> refresher;
    {
        std::lock_guard lock(m_mutex);
        refresher = m_refresher;
    }
    if (refresher)
        refresher->userModelReplaced(fresh);
}

QString LocalDBManager::saveChooseImage(const QImage& image) {
    const QString path = kit::AppPaths::library() + QStringLiteral("/choose.png");
    QFile::remove(path); // a failure to remove is ignored: the atomic write replaces it anyway
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // Encoding goes to memory first, so a null picture or a failed encoding returns a null string
    // before anything is written.
    if (image.isNull() || !image.save(&buffer, "PNG"))
        return {};
    QString error;
    if (!kit::writeFileAtomically(path, png, &error)) {
        qWarning("choose.png: %s", qPrintable(error));
        return {};
    }
    return path;
}

void LocalDBManager::saveHistorySearchKeyWords(const QString& rawWord) {
    const QString word = historyWord(rawWord);
    QStringList words;
    for (const QJsonValue& v : kit::Settings::standard().array(kHistoryKey)) {
        if (v.isString())
            words.append(v.toString());
    }
    // The duplicate goes first, then the oldest beyond the limit, so a repeated word never costs
    // an older entry.
    words.removeAll(word);
    words.prepend(word);
    while (words.size() > kHistoryLimit)
        words.removeLast();
    kit::Settings::standard().setValue(kHistoryKey, QJsonArray::fromStringList(words));
}

void LocalDBManager::cleanAllHistoryWordList() {
    kit::Settings::standard().remove(kHistoryKey);
}

std::optional<QStringList> LocalDBManager::getHistoryWordsList() const {
    const kit::Settings& settings = kit::Settings::standard();
    // No stored array, as after cleanAllHistoryWordList(), gives no value; a stored empty array
    // gives an empty list.
    if (!settings.value(kHistoryKey).isArray())
        return std::nullopt;
    QStringList words;
    for (const QJsonValue& v : settings.array(kHistoryKey)) {
        if (v.isString())
            words.append(v.toString());
    }
    return words;
}

void LocalDBManager::removeCacheFileSuccess(std::function<void(QString)> success,
                                            std::function<void()>) {
    std::function<void()> deleter;
    std::function<void()> dismisser;
    {
        std::lock_guard lock(m_mutex);
        deleter = m_cacheDeleter;
        dismisser = m_progressDismisser;
    }
    // The task captures copies and not the manager, so hooks set after this call do not affect it.
    kit::globalQueue().async([deleter, dismisser, success = std::move(success)] {
        if (deleter)
            deleter();
        const QString zizi = kit::AppPaths::library() + QStringLiteral("/zizi");
        emptyFolder(zizi + QStringLiteral("/QZMedia"));
        emptyFolder(zizi + QStringLiteral("/MediaCacheInfo"));
        // The progress indicator is a view: it is dismissed on the main queue.
        if (dismisser)
            kit::onMain(dismisser);
        if (success)
            success(QStringLiteral("清空缓存成功"));
    });
}

void LocalDBManager::getdiskSizeSuccess(std::function<void(qint64)> callback) {
    kit::globalQueue().async([callback = std::move(callback)] {
        const QFileInfo root(kit::AppPaths::caches() + QStringLiteral("/KKVMMedias"));
        qint64 total = 0;
        if (root.isDir()) {
            // Files only, links not followed; the partial "zqcache" files do not count.
            QDirIterator it(root.absoluteFilePath(), QDir::Files | QDir::Hidden | QDir::System,
                            QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString path = it.next();
                const QFileInfo info = it.fileInfo();
                // The iterator still lists links to files, and size() would count their targets.
                if (info.isSymLink() || path.endsWith(QLatin1String("zqcache")))
                    continue;
                total += info.size();
            }
        } else if (root.isFile()) {
            total = root.size();
        }
        // Integer division rounds down: 5767168 bytes (5.5 MB) give 5, and less than 1048576 gives
        // 0, as does a missing folder.
        if (callback)
            callback(total / 1048576);
    });
}

} // namespace store
