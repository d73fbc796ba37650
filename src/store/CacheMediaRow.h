// Plain records of the download rows the local database keeps. The download manager converts
// them to and from its download tasks (CacheModel) and title groups (CacheHomeModel); the store
// stays independent of the download code.
#pragma once

#include <QString>

#include <vector>

namespace store {

// One row of "cachemedias": a download task's stored fields, named as the task's fields.
struct CacheMediaRow {
    QString vod_title;      // title's name and episode title joined by one space; the row's key
    QString downUrl;        // the episode's download URL
    bool isok = false;      // the download is complete
    qint64 taskStatus = 0;  // state code; 5 means finished
    QString localPlayUrl;   // loopback URL of the finished copy ("default" until then)
    double progress = 0;    // 0..1 while downloading, 100 once complete
    QString vod_mediaTitle; // the title's name
    QString vod_id;         // the title id
    double fileSize = 0;    // megabytes of 1,048,576 bytes
    quint64 curTime = 0;    // watched position of the local copy, whole seconds
    quint64 totalTime = 0;  // duration of the local copy, whole seconds
    double localPlayProgress = 0; // watched fraction of the local copy
    qint64 mediaIndex = 0;        // episode number
    qint64 rowId = 0;             // the row's id when read from the table; not written
};

// The finished downloads of one title, as reloaded from the database. `taskIndexes` index the
// list of all rows handed over with the groups, so that a group and that list share tasks.
struct CacheHomeRow {
    QString vod_id;
    QString title;                // the title's name, from the last finished task
    std::vector<int> taskIndexes; // finished tasks of the title, in table order
    quint64 mediaCount = 0;
    double downloadSieze = 0; // total megabytes
    bool downStatus = false;
};

} // namespace store
