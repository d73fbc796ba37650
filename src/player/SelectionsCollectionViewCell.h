// SelectionsCollectionViewCell: the episode cell of the episode panels and the header strip. It
// shows the episode's text and one of four looks: plain, queued for download (icon), downloaded
// (icon) and playing (accent background). In download mode it reads its state from the download
// manager's task list, and again after each "cachemediasuccess".
//
// Threads: main thread. A notice posted on another thread is handled on the main queue.
#pragma once

#include "kit/ui/CollectionViewCell.h"

#include <QString>

#include <memory>

namespace kit::ui {
class ImageView;
class Label;
} // namespace kit::ui

class SelectionsCollectionViewCell : public kit::ui::CollectionViewCell {
public:
    static inline const QString kReuseIdentifier = QStringLiteral("SelectionsCollectionViewCell");

    // The looks of setCellType(); any other value is stored and changes nothing.
    enum CellType : qint64 { Plain = 0, Downloading = 1, Downloaded = 2, Playing = 3 };

    explicit SelectionsCollectionViewCell(const QString& reuseIdentifier = kReuseIdentifier);
    ~SelectionsCollectionViewCell() override;

    QString mediaIndex() const { return m_mediaIndex; }
    void setMediaIndex(const QString& text);
    QString playUrl() const { return m_playUrl; }
    void setPlayUrl(const QString& url) { m_playUrl = url; }
    QString downUrl() const { return m_downUrl; }
    void setDownUrl(const QString& url) { m_downUrl = url; }

    bool isDown() const { return m_isDown; }
    // Stores the mode; entering download mode starts observing "cachemediasuccess" (once for
    // the life of the cell, however often it is reused) and runs checkLocalDownType().
    void setIsDown(bool isDown);

    qint64 cellType() const { return m_cellType; }
    void setCellType(qint64 type);

    // The look only: 1 when selected in download mode, else 3 when selected, 0 when not.
    void setSelected(bool selected) override;

    // Type 2 when the first task with this cell's download URL has finished, 1 when it has not,
    // 0 when no task has it.
    void checkLocalDownType();

    kit::ui::Label& selectionLabel() const { return *m_selectionLabel; }
    kit::ui::ImageView& typeImageView() const { return *m_typeImageView; }

    void layoutSubviews() override;

private:
    QString m_mediaIndex, m_playUrl, m_downUrl;
    bool m_isDown = false;
    bool m_observing = false;
    qint64 m_cellType = Plain;
    std::shared_ptr<kit::ui::Label> m_selectionLabel;
    std::shared_ptr<kit::ui::ImageView> m_typeImageView;
};
