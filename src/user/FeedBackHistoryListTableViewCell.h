// FeedBackHistoryListTableViewCell: one report of the feedback history: its type and status, its
// time and text, and, once answered, the answer with its time. Texts with \u escapes show the
// characters they stand for; the row's height is measured on the texts as stored.
#pragma once

#include "kit/ui/TableViewCell.h"

#include <memory>

class FeedHistoryListModel;
namespace kit::ui {
class Label;
}

class FeedBackHistoryListTableViewCell : public kit::ui::TableViewCell {
public:
    explicit FeedBackHistoryListTableViewCell(const QString& reuseIdentifier = {});

    std::shared_ptr<FeedHistoryListModel> model() const { return m_model; }
    void setModel(std::shared_ptr<FeedHistoryListModel> model);
    // The row's height for `model` on a screen `screenWidth` points wide.
    static double heightFor(const FeedHistoryListModel& model, double screenWidth);

    kit::ui::View& topSpaceView() { return *m_topSpaceView; }
    kit::ui::View& feedSuview() { return *m_feedSuview; }
    kit::ui::View& answerSubview() { return *m_answerSubview; }
    kit::ui::Label& typeLabel() { return *m_typeLabel; }
    kit::ui::Label& feedTimeLabel() { return *m_feedTimeLabel; }
    kit::ui::Label& feedContentLabel() { return *m_feedContentLabel; }
    kit::ui::Label& feedStatusLabel() { return *m_feedStatusLabel; }
    kit::ui::Label& answerTimeLabel() { return *m_answerTimeLabel; }
    kit::ui::Label& answerContentLabel() { return *m_answerContentLabel; }

    void layoutSubviews() override;

private:
    std::shared_ptr<FeedHistoryListModel> m_model;
    std::shared_ptr<kit::ui::View> m_topSpaceView;
    std::shared_ptr<kit::ui::View> m_feedSuview;
    std::shared_ptr<kit::ui::View> m_answerSubview;
    std::shared_ptr<kit::ui::Label> m_typeLabel;
    std::shared_ptr<kit::ui::Label> m_feedTimeLabel;
    std::shared_ptr<kit::ui::Label> m_feedContentLabel;
    std::shared_ptr<kit::ui::Label> m_feedStatusLabel;
    std::shared_ptr<kit::ui::Label> m_answerTitleLabel;
    std::shared_ptr<kit::ui::Label> m_answerTimeLabel;
    std::shared_ptr<kit::ui::Label> m_answerContentLabel;
};
