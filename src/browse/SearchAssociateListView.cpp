// The suggestion overlay of the search screen.
#include "browse/SearchAssociateListView.h"

#include "kit/core/DispatchQueue.h"
#include "kit/core/Timer.h"
#include "kit/net/HttpError.h"
#include "kit/ui/AttributedText.h"
#include "kit/ui/Fonts.h"
#include "kit/ui/KeyboardAvoidance.h"
#include "kit/ui/Label.h"
#include "kit/ui/TableViewCell.h"
#include "kit/ui/TapGestureRecognizer.h"
#include "model/ReplyValue.h"
#include "net/QZRequestManager.h"
#include "util/UIColor.h"

#include <QJsonObject>

using namespace kit::ui;

namespace {
// Turns the search field's text into a list of suggestions. reloadWithCurWords stores the words
// and restarts a one-shot wait, serachWithWords sends the request when the wait ends, and onReply
// fills the array that the table methods read. The table and the one-line view take turns on
// screen, switched by hiddenNoAssoicateView. A request carries its words and the clear generation,
// and its reply counts only if both still match.
const QString kCellIdentifier = QStringLiteral("uitableviewcell");

QString entryText(const QJsonValue& entry) {
    return entry.isString() ? entry.toString() : model::ReplyValue::text(entry);
}

QString lineText(const QString& words) {
    return QStringLiteral("查看「%1」的搜索结果").arg(words);
}
} // namespace

SearchAssociateListView::SearchAssociateListView(const QRectF& frame) : View(frame) {
    initUI();
    // Starts in the cleared state, with an empty list. This branch returns before
    // weak_from_this(), which would give an empty pointer during construction.
    reloadWithCurWords(kExitWord);
}

SearchAssociateListView::~SearchAssociateListView() {
    if (m_wait)
        m_wait->cancel();
    // The table was given plain pointers to this object, so they are taken back in case something
    // else still holds the table.
    m_tableview->setDataSource(nullptr);
    m_tableview->setDelegate(nullptr);
}

void SearchAssociateListView::initUI() {
    const double w = bounds().width();
    setBackgroundColor(UIColor::hexString(QStringLiteral("ffffff")));
    m_topLine = std::make_shared<View>(QRectF(0, 0, w, 1));
    m_topLine->setBackgroundColor(UIColor::hexString(QStringLiteral("f2f2f2")));
    addSubview(m_topLine);

    // As high as the overlay below its top line (the full screen height would put the last
    // suggestions off screen), and clear of the keyboard while it is up.
    m_tableview =
        std::make_shared<TableView>(QRectF(0, 1, w, std::max(0.0, bounds().height() - 1)));
    m_tableview->setRowHeight(kRowHeight);
    m_tableview->setTableFooterView(std::make_shared<View>());
    m_tableview->registerClass<TableViewCell>(kCellIdentifier);
    m_tableview->setDataSource(this);
    m_tableview->setDelegate(this);
    addSubview(m_tableview);
    m_keyboardAvoidance = KeyboardAvoidance::attach(*m_tableview);

    m_noAssoicateWordsView = std::make_shared<View>(QRectF(0, 20, w, 14));
    m_noAssLabel = std::make_shared<Label>(QRectF(0, 0, w, 14));
    m_noAssLabel->setTextAlignment(Qt::AlignHCenter);
    m_noAssLabel->setFont(Fonts::named(QStringLiteral("PingFangSC-Medium"), 14));
    m_noAssLabel->setTextColor(UIColor::hexString(QStringLiteral("8ea9c0")));
    m_noAssoicateWordsView->addSubview(m_noAssLabel);
    m_tap = std::make_shared<TapGestureRecognizer>([this](GestureRecognizer& g) {
        if (g.state() == GestureState::Recognized)
            tapGesture();
    });
    m_noAssoicateWordsView->addGestureRecognizer(m_tap);
    addSubview(m_noAssoicateWordsView);
}

void SearchAssociateListView::layoutSubviews() {
    View::layoutSubviews();
    const QRectF b = bounds();
    m_topLine->setFrame(QRectF(0, 0, b.width(), 1));
    // Repeats the split made in initUI, so the list follows a resized overlay; a height below 1
    // gives an empty list frame, not a negative one.
    m_tableview->setFrame(QRectF(0, 1, b.width(), std::max(0.0, b.height() - 1)));
}

QString SearchAssociateListView::shortened(const QString& words) {
    // Thirteen letters "abcdefghijklm" become "abcd...ijklm", so the words take 12 characters at
    // most.
    if (words.size() <= 12)
        return lineText(words);
    return lineText(words.left(4) + QStringLiteral("...") + words.right(5));
}

void SearchAssociateListView::hiddenNoAssoicateView(bool hidden) {
    m_noAssoicateWordsView->setHidden(hidden);
    m_tableview->setHidden(!hidden);
}

void SearchAssociateListView::reloadWithCurWords(const QString& words) {
    if (words == kExitWord || words.isEmpty()) {
        m_dataArray = QJsonArray();
        m_curInputWords.clear();
        // Comparing words alone is not enough: if the field is cleared and the same words are
        // typed again, the reply to the first request would match. The raised number rules it out.
        ++m_clearGeneration;
        if (m_wait)
            m_wait->cancel();
        m_wait.reset();
        // The rows go with the words at once: a paint before a later turn would ask the
        // list for rows it no longer has.
        m_tableview->reloadData();
        hiddenNoAssoicateView(true);
        return;
    }
    m_noAssLabel->setText(lineText(words));
    hiddenNoAssoicateView(false);
    m_curInputWords = words;
    // Suggestions already listed stay up while the new words wait; the line shows only when there
    // are none.
    if (!m_dataArray.isEmpty()) {
        m_tableview->reloadData();
        hiddenNoAssoicateView(true);
    }
    // Each change starts the wait afresh: "a" at 0 ms and "ab" at 400 ms lead to one request, for
    // "ab", at about 1400 ms.
    if (m_wait)
        m_wait->cancel();
    std::weak_ptr<View> weak = weak_from_this();
    m_wait = kit::OneShot::after(kWaitMs, kit::mainQueue(), [weak, this] {
        if (weak.lock())
            serachWithWords();
    });
}

void SearchAssociateListView::serachWithWords() {
    // Copied so that the reply can be compared with the words it was asked for, whatever the field
    // holds by then.
    const QString words = m_curInputWords;
    if (words.isEmpty())
        return;
    const quint64 generation = m_clearGeneration;
    std::weak_ptr<View> weak = weak_from_this();
    // A failed request is ignored, so whatever was showing during the wait stays.
    QZRequestManager::manger().getSearchThinkWords(
        words,
        [weak, this, words, generation](const QJsonObject& reply) {
            if (weak.lock())
                onReply(reply, words, generation);
        },
        [](const kit::HttpError&) {});
}

void SearchAssociateListView::onReply(const QJsonObject& reply, const QString& words,
                                      quint64 generation) {
    // A reply for words the field no longer holds, or from before a clear, would replace newer
    // suggestions or refill a list the screen has hidden.
    if (generation != m_clearGeneration || words != m_curInputWords)
        return;
    // An unsuccessful reply changes nothing on screen.
    if (!model::ReplyValue::isSuccess(reply))
        return;
    // A missing or wrongly typed level reads as empty, so such a reply counts as having no
    // suggestions.
    const QJsonArray list =
        reply.value(QStringLiteral("data")).toObject().value(QStringLiteral("list")).toArray();
    hiddenNoAssoicateView(true);
    // The line returns only if there is nothing to list at all. When earlier suggestions exist, an
    // empty answer leaves them in place, still marked with the words that found them.
    if (list.isEmpty() && m_dataArray.isEmpty()) {
        m_noAssLabel->setText(shortened(words));
        hiddenNoAssoicateView(false);
        return;
    }
    if (!list.isEmpty()) {
        // Changed together with the list, never on typing, so the marking fits the rows shown and
        // not the newer text in the field.
        m_curSearchWord = words;
        m_dataArray = list;
    }
    m_tableview->reloadData();
}

int SearchAssociateListView::numberOfRowsInSection(TableView&, int) {
    return int(m_dataArray.size());
}

std::shared_ptr<TableViewCell> SearchAssociateListView::cellForRowAtIndexPath(TableView& table,
                                                                              IndexPath ip) {
    auto cell = table.dequeueReusableCell(kCellIdentifier, ip);
    const QString text = entryText(m_dataArray.at(ip.row));
    Label& label = cell->textLabel();
    AttributedText marked(text);
    // Finds the first occurrence only, and case matters: "ab" in "xabab" marks two characters from
    // position 1. An empty search word would match at 0, so it is treated as not found and the
    // whole text goes dark.
    const int at = m_curSearchWord.isEmpty() ? -1 : int(text.indexOf(m_curSearchWord));
    if (at >= 0)
        marked.setColor(at, int(m_curSearchWord.size()),
                        UIColor::hexString(QStringLiteral("ffad43")));
    else
        marked.setColor(0, int(text.size()), UIColor::hexString(QStringLiteral("333333")));
    label.setAttributedText(marked);
    return cell;
}

void SearchAssociateListView::didSelectRowAtIndexPath(TableView& table, IndexPath ip) {
    table.deselectRowAtIndexPath(ip, false);
    // The row is checked before use, so a tap on one the array does not hold is dropped.
    if (ip.row < 0 || ip.row >= int(m_dataArray.size()))
        return;
    // The delegate receives the JSON entry as the server sent it, not the text shown in the row.
    if (m_delegate)
        m_delegate->searchAssociateListViewSelectedAssicateWords(m_dataArray.at(ip.row));
}

// No words are passed along; curInputWords() still holds them in full, even when the line shows
// them shortened.
void SearchAssociateListView::tapGesture() {
    if (m_delegate)
        m_delegate->searchAssociateListViewNoAssoicateWordsBtnClick();
}
