// Sorting of a title's finished episodes by episode number.
#include "download/CacheHomeModel.h"

#include "download/CacheModel.h"

#include <algorithm>

namespace {
// Keeps a title's episodes ordered by mediaIndex, sorting both when tasks are stored and again on
// a copy when read, since a task's index may change in between; equal indexes keep their order.
void sortByIndex(std::vector<std::shared_ptr<CacheModel>>& tasks) {
    std::stable_sort(tasks.begin(), tasks.end(), [](const auto& a, const auto& b) {
        return a->mediaIndex() < b->mediaIndex();
    });
}
} // namespace

std::vector<std::shared_ptr<CacheModel>> CacheHomeModel::taskList() const {
    auto tasks = m_taskList;
    sortByIndex(tasks);
    return tasks;
}

void CacheHomeModel::setTaskList(std::vector<std::shared_ptr<CacheModel>> tasks) {
    sortByIndex(tasks);
    m_taskList = std::move(tasks);
}
