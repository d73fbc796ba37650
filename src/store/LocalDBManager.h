// Local chores several screens need: the search history kept in the settings, the saved picked
// picture, the refresh after a device login, sign-out, clearing the player's caches and the
// size of the download folder.
#pragma once

#include "store/LoginRefresher.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace store {

class LocalDBManager {
public:
    static LocalDBManager& manager();

    // Hooks set at start by the layers above (see LoginRefresher.h). `cacheDeleter` is the
    // download manager's delete-everything operation; `progressDismisser` hides the modal
    // progress indicator (called on the main queue). Unset hooks do nothing.
    void setLoginRefresher(std::shared_ptr<LoginRefresher> refresher);
    void setCacheDeleter(std::function<void()> deleter);
    void setProgressDismisser(std::function<void()> dismisser);
    // Whether the hooks are installed (the launch checks that it installed them).
    bool hasCacheDeleter() const;
    bool hasProgressDismisser() const;

    // After every successful device login: user information, start-up requests, then the
    // database opened (which makes its tables).
    void userLogin();
    // Empties the token pair of the signed-in user and replaces the record with a fresh one.
    void userLogout();

    // Writes the picture as Library/choose.png (replacing the last one) and returns the path;
    // no value when the write fails.
    QString saveChooseImage(const QImage& image);

    // Search history under "searchHistoryWord": newest first, at most 8, no two equal.
    void saveHistorySearchKeyWords(const QString& word);
    void cleanAllHistoryWordList();
    std::optional<QStringList> getHistoryWordsList() const;

    // Clears the player's caches on a global queue and calls back there with "清空缓存成功".
    // Only caches go: settings, the signed-in user and the search history stay.
    void removeCacheFileSuccess(std::function<void(QString)> success,
                                std::function<void()> failed = {});
    // Whole megabytes under Caches/KKVMMedias, measured on a global queue and called back there.
    void getdiskSizeSuccess(std::function<void(qint64)> callback);

    static constexpr int kHistoryLimit = 8;

private:
    mutable std::mutex m_mutex;
    std::shared_ptr<LoginRefresher> m_refresher;
    std::function<void()> m_cacheDeleter;
    std::function<void()> m_progressDismisser;
};

} // namespace store
