// MediaListState: see MediaListState.h.
#include "user/MediaListState.h"

#include "model/ReplyValue.h"

#include <algorithm>

namespace RV = model::ReplyValue;

// Holds two lists, medias and topics, with one selection for whichever m_showsTopics puts on
// display, and takes in history pages. The selection stores record addresses, not row numbers, so
// it has to be emptied whenever the records it points to are replaced or removed. For medias, the
// edit and select marks are also written into the records themselves. Paging starts with
// requestFirstPage or requestNextPage, and the returned Request must come back to
// historyPageArrived along with the reply, so that outdated replies can be told apart.
void MediaListState::setMedias(std::vector<model::MediaModelPtr> medias) {
    m_medias = std::move(medias);
    // Null entries are dropped here, so the loops over the medias can dereference without a test.
    std::erase(m_medias, nullptr);
    for (const auto& m : m_medias)
        m->isEdit = m_isEdit;
    if (!m_showsTopics)
        m_selection.clear();
}

void MediaListState::setTopics(std::vector<model::SpecialModelPtr> topics) {
    m_topics = std::move(topics);
    std::erase(m_topics, nullptr);
    // Only a selection made among topics points to the replaced records; one made among medias is
    // kept.
    if (m_showsTopics)
        m_selection.clear();
}

int MediaListState::count() const {
    return int(m_showsTopics ? m_topics.size() : m_medias.size());
}

model::MediaModelPtr MediaListState::mediaAt(int index) const {
    return index >= 0 && index < int(m_medias.size()) ? m_medias[std::size_t(index)] : nullptr;
}

model::SpecialModelPtr MediaListState::topicAt(int index) const {
    return index >= 0 && index < int(m_topics.size()) ? m_topics[std::size_t(index)] : nullptr;
}

// Gives the address of the record in the displayed list as its identity, or null for an index out
// of range.
const void* MediaListState::recordAt(int index) const {
    return m_showsTopics ? static_cast<const void*>(topicAt(index).get())
                         : static_cast<const void*>(mediaAt(index).get());
}

int MediaListState::indexOfSelected(const void* record) const {
    const auto it = std::find(m_selection.begin(), m_selection.end(), record);
    return it == m_selection.end() ? -1 : int(it - m_selection.begin());
}

void MediaListState::setEdit(bool edit) {
    m_isEdit = edit;
    // Switching edit mode in either direction starts with nothing selected, in the selection and
    // in the media marks.
    m_selection.clear();
    for (const auto& m : m_medias) {
        m->isEdit = edit;
        m->isSelect = false;
    }
}

bool MediaListState::setSelected(int index, bool selected) {
    const void* record = recordAt(index);
    if (!record)
        return false;
    if (!m_showsTopics)
        m_medias[std::size_t(index)]->isSelect = selected;
    // Looking the record up first keeps it from being entered twice and makes deselecting an
    // unselected row harmless.
    const int at = indexOfSelected(record);
    if (selected && at < 0)
        m_selection.push_back(record);
    else if (!selected && at >= 0)
        m_selection.erase(m_selection.begin() + at);
    return true;
}

bool MediaListState::isSelected(int index) const {
    const void* record = recordAt(index);
    return record && indexOfSelected(record) >= 0;
}

void MediaListState::selectAll() {
    m_selection.clear();
    for (int i = 0; i < count(); ++i)
        setSelected(i, true);
}

void MediaListState::deselectAll() {
    m_selection.clear();
    for (const auto& m : m_medias)
        m->isSelect = false;
}

// The ids follow the order of selection, not of the list: selecting row 2 and then row 0 gives the
// id of row 2 first.
QJsonArray MediaListState::selectionIds() const {
    QJsonArray ids;
    for (const void* record : m_selection) {
        if (m_showsTopics) {
            for (const auto& t : m_topics)
                if (t.get() == record)
                    ids.append(t->specialId);
        } else {
            for (const auto& m : m_medias)
                if (m.get() == record)
                    ids.append(m->edit_id);
        }
    }
    return ids;
}

void MediaListState::removeSelected() {
    auto selected = [this](const void* record) { return indexOfSelected(record) >= 0; };
    if (m_showsTopics)
        std::erase_if(m_topics, [&](const model::SpecialModelPtr& t) { return selected(t.get()); });
    else
        std::erase_if(m_medias, [&](const model::MediaModelPtr& m) { return selected(m.get()); });
    // Cleared last, because the erase above still looks records up in the selection; afterwards
    // its pointers would refer to removed records.
    m_selection.clear();
}

MediaListState::Request MediaListState::requestFirstPage() {
    m_firstSerial = ++m_serial;
    return {1, m_serial};
}

MediaListState::Request MediaListState::requestNextPage() {
    // m_curPage itself does not move here but when the page arrives, so after a failed page 3 the
    // next call asks for 3 again.
    return {m_curPage + 1, ++m_serial};
}

MediaListState::PageOutcome MediaListState::historyPageArrived(const Request& request,
                                                               const QJsonObject& reply) {
    PageOutcome out;
    // A stale reply returns before any member is touched.
    if (!isCurrent(request)) {
        out.stale = true;
        return out;
    }
    const bool first = request.page == 1;
    if (first) {
        // Whatever the code: the list starts again (and the grid must show it at once).
        m_medias.clear();
        // The selected pointers referred to the medias just cleared.
        m_selection.clear();
        m_curPage = 1;
        out.reload = true;
    }
    if (RV::isSuccess(reply)) {
        const QJsonObject data = reply.value(QLatin1String("data")).toObject();
        const QJsonArray list = data.value(QLatin1String("list")).toArray();
        for (const QJsonValue& v : list) {
            auto m = model::MediaModel::mediaHistroyListWithDic(v.toObject());
            // Rows that arrive during edit mode must show it like those already loaded.
            m->isEdit = m_isEdit;
            m_medias.push_back(std::move(m));
        }
        if (!list.isEmpty())
            out.reload = true;
        m_curPage = request.page;
        // An empty page ends the list, and so does reaching the reported total: with listCount 45
        // and pages of 20, the third page brings the count to 45 and sets the flag.
        out.noMoreData = list.isEmpty() ||
                         qint64(m_medias.size()) == RV::integer(data, QStringLiteral("listCount"));
    }
    // Set for refused replies too: a refused first page has emptied the list, while a refused
    // later page leaves the earlier rows.
    out.empty = m_medias.empty();
    return out;
}
