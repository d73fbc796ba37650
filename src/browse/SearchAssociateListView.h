// SearchAssociateListView: the suggestion overlay of the search screen. It is handed every change
// of the search field's text, waits until the text has stayed the same for 1.0 s, asks the
// server for suggestions and lists them with the searched words marked; while it waits, and when
// the server has none, it shows the line "查看「…」的搜索结果". It never searches itself: it
// reports the tapped suggestion, or the tapped line, to its delegate.
//
// Only a reply to the text the overlay still holds is used: a late reply for earlier words, or
// one that arrives after the field was cleared, is dropped.
#pragma once

#include "kit/ui/TableView.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QString>

#include <memory>

namespace kit {
class OneShot;
}
namespace kit::ui {
class KeyboardAvoidance;
class Label;
class TapGestureRecognizer;
} // namespace kit::ui

class SearchAssociateListViewDelegate {
public:
    virtual ~SearchAssociateListViewDelegate() = default;
    virtual void searchAssociateListViewSelectedAssicateWords(const QJsonValue&) {}
    virtual void searchAssociateListViewNoAssoicateWordsBtnClick() {}
};

class SearchAssociateListView : public kit::ui::View,
                                public kit::ui::TableViewDataSource,
                                public kit::ui::TableViewDelegate {
public:
    static inline const QString kExitWord = QStringLiteral("..Exit..");
    static constexpr std::int64_t kWaitMs = 1000;
    static constexpr double kRowHeight = 44;

    explicit SearchAssociateListView(const QRectF& frame);
    ~SearchAssociateListView() override;

    // Not owned; clear it before the delegate goes away.
    void setDelegate(SearchAssociateListViewDelegate* delegate) { m_delegate = delegate; }
    // The field's current text; "..Exit.." or the empty text drops the suggestions and any
    // request still waiting.
    void reloadWithCurWords(const QString& words);
    // true: the list shows and the line hides; false: the other way round.
    void hiddenNoAssoicateView(bool hidden);
    // The suggestion request for the words held now (run by the wait).
    void serachWithWords();
    void tapGesture();

    const QJsonArray& dataArray() const { return m_dataArray; }
    QString curInputWords() const { return m_curInputWords; }
    QString curSearchWord() const { return m_curSearchWord; }
    kit::ui::TableView& tableview() { return *m_tableview; }
    kit::ui::View& noAssoicateWordsView() { return *m_noAssoicateWordsView; }
    kit::ui::Label& noAssLabel() { return *m_noAssLabel; }
    // "查看「%@」的搜索结果" with words of more than 12 characters shortened to their first 4,
    // "..." and their last 5.
    static QString shortened(const QString& words);

    void layoutSubviews() override;

    int numberOfRowsInSection(kit::ui::TableView&, int) override;
    std::shared_ptr<kit::ui::TableViewCell> cellForRowAtIndexPath(kit::ui::TableView&,
                                                                  kit::ui::IndexPath) override;
    std::optional<double> heightForRowAtIndexPath(kit::ui::TableView&,
                                                  kit::ui::IndexPath) override {
        return kRowHeight;
    }
    void didSelectRowAtIndexPath(kit::ui::TableView&, kit::ui::IndexPath) override;

private:
    void initUI();
    void onReply(const QJsonObject& reply, const QString& words, quint64 generation);

    SearchAssociateListViewDelegate* m_delegate = nullptr;
    QJsonArray m_dataArray;
    QString m_curInputWords;
    QString m_curSearchWord;
    // Raised whenever the field is cleared: replies to requests sent before are dropped.
    quint64 m_clearGeneration = 0;
    std::shared_ptr<kit::OneShot> m_wait;
    std::shared_ptr<kit::ui::View> m_topLine;
    std::shared_ptr<kit::ui::TableView> m_tableview;
    std::shared_ptr<kit::ui::View> m_noAssoicateWordsView;
    std::shared_ptr<kit::ui::Label> m_noAssLabel;
    std::shared_ptr<kit::ui::TapGestureRecognizer> m_tap;
    std::shared_ptr<kit::ui::KeyboardAvoidance> m_keyboardAvoidance;
};
