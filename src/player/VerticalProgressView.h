// VerticalProgressView: the small level bar with an icon that the player shows while the
// brightness, the device volume or the casting volume changes.
#pragma once

#include "kit/ui/View.h"

#include <QString>

#include <memory>

namespace kit::ui {
class ImageView;
class ProgressView;
} // namespace kit::ui

class VerticalProgressView : public kit::ui::View {
public:
    VerticalProgressView();

    double progressValue() const { return m_progressValue; }
    // Stores the level (0 to 1) and fills the bar to it.
    void setProgressValue(double value);
    QString imagePath() const { return m_imagePath; }
    // Shows the image of that name as the icon.
    void setImagePath(const QString& name);

    kit::ui::ImageView& typeImageView() const { return *m_typeImageView; }
    kit::ui::ProgressView& progressView() const { return *m_progressView; }

    void layoutSubviews() override;

private:
    double m_progressValue = 0;
    QString m_imagePath;
    std::shared_ptr<kit::ui::ImageView> m_typeImageView;
    std::shared_ptr<kit::ui::ProgressView> m_progressView;
};
