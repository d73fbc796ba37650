// One group of finished episodes of a title on the downloads home screen.
#pragma once

#include <QString>

#include <memory>
#include <vector>

class CacheModel;

class CacheHomeModel {
public:
    QString vod_id;
    QString title;
    quint64 mediaCount = 0;
    double downloadSieze = 0;
    bool downStatus = true;

    // The group's tasks, sorted by episode number.
    std::vector<std::shared_ptr<CacheModel>> taskList() const;
    // Stores the tasks sorted by episode number.
    void setTaskList(std::vector<std::shared_ptr<CacheModel>> tasks);

private:
    std::vector<std::shared_ptr<CacheModel>> m_taskList;
};
