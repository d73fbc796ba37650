// MyCacheMediaTableViewCell: one row of the downloads home: a downloaded title (its number of
// episodes and size) or the running queue (the active task's title, progress and speed, and the
// queue length on a red badge), the latter kept current as tasks save themselves.
#pragma once

#include "download/screens/CacheListParts.h"
#include "kit/core/NotificationCenter.h"

#include <memory>

class CacheHomeModel;

namespace kit::ui {
class ImageView;
class Label;
class ProgressView;
} // namespace kit::ui

class MyCacheMediaTableViewCell : public CacheEditableCell {
public:
    explicit MyCacheMediaTableViewCell(const QString& reuseIdentifier);

    std::shared_ptr<CacheHomeModel> model() const { return m_model; }
    // Stores the row; the row fills itself on the next turn of the main queue.
    void setModel(std::shared_ptr<CacheHomeModel> model);
    void fill();

    kit::ui::Label& titleLabel() { return *m_titleLabel; }
    kit::ui::Label& subTitleLabel() { return *m_subTitleLabel; }
    kit::ui::ProgressView& downloadProgress() { return *m_downloadProgress; }
    kit::ui::Label& bottpmLabel() { return *m_bottpmLabel; }
    kit::ui::Label& downloadCountLabel() { return *m_downloadCountLabel; }
    kit::ui::ImageView& leftImageView() { return *m_leftImageView; }
    kit::ui::Label& fileSizeLabel() { return *m_fileSizeLabel; }

    void layoutSubviews() override;

private:
    void showRunningTask();

    kit::Observations m_observations{this};
    std::shared_ptr<CacheHomeModel> m_model;
    std::shared_ptr<kit::ui::Label> m_titleLabel;
    std::shared_ptr<kit::ui::Label> m_subTitleLabel;
    std::shared_ptr<kit::ui::ProgressView> m_downloadProgress;
    std::shared_ptr<kit::ui::Label> m_bottpmLabel;
    std::shared_ptr<kit::ui::Label> m_downloadCountLabel;
    std::shared_ptr<kit::ui::ImageView> m_leftImageView;
    std::shared_ptr<kit::ui::Label> m_fileSizeLabel;
};
