// MediaCacheTableViewCell: one download task in the download list: title, progress bar, status
// or watched text, size, and the button that pauses, resumes or re-queues the task. A displayed
// row follows its task's progress; it stops following exactly that task, once, when it leaves
// the screen, is reused or goes away.
#pragma once

#include "download/screens/CacheListParts.h"

#include <memory>

class CacheModel;

namespace kit::ui {
class Button;
class ImageView;
class Label;
class ProgressView;
class TopLeftLabel;
} // namespace kit::ui

class MediaCacheTableViewCell : public CacheEditableCell {
public:
    explicit MediaCacheTableViewCell(const QString& reuseIdentifier);
    ~MediaCacheTableViewCell() override;

    std::shared_ptr<CacheModel> model() const { return m_model; }
    // Stores the task (nullptr: a row without a task); the row fills itself on the next turn of
    // the main queue.
    void setModel(std::shared_ptr<CacheModel> model);
    // Fills the row from its task now.
    void updateModelInfo();

    // Progress observation, paired: start while displayed, stop once for the same task.
    void startObserving();
    void stopObserving();
    bool isObserving() const { return m_observed != nullptr; }

    // The button's tap: the rules of pausing, resuming and re-queueing, first match wins.
    void cacheBtnClick();

    kit::ui::ImageView& mediaImageView() { return *m_mediaImageView; }
    kit::ui::Label& mediaTitleLabel();
    kit::ui::ProgressView& cacheProgress() { return *m_cacheProgress; }
    kit::ui::Label& cacheInfoLabel() { return *m_cacheInfoLabel; }
    kit::ui::Button& cacheBtn() { return *m_cacheBtn; }
    kit::ui::Label& fileSizeLable() { return *m_fileSizeLable; }

    void prepareForReuse() override;
    void layoutSubviews() override;

private:
    void cacheMedia();

    std::shared_ptr<CacheModel> m_model;
    // The task whose progress this row observes, kept until it stops observing it.
    std::shared_ptr<CacheModel> m_observed;
    std::shared_ptr<kit::ui::ImageView> m_mediaImageView;
    std::shared_ptr<kit::ui::TopLeftLabel> m_mediaTitleLabel;
    std::shared_ptr<kit::ui::ProgressView> m_cacheProgress;
    std::shared_ptr<kit::ui::Label> m_cacheInfoLabel;
    std::shared_ptr<kit::ui::Button> m_cacheBtn;
    std::shared_ptr<kit::ui::Label> m_fileSizeLable;
};
