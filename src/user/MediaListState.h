// MediaListState: what the media list screen holds apart from its views: the records on show
// (titles, or the favourite topics of the favourites topics tab), the selection in the order it
// was made, the edit flag and the history's paging. The screen drives it and draws it; tests drive
// it alone.
//
// Paging: a page number moves on only when its page has arrived, so a page that fails or is
// refused is asked for again by the next pull. Replies to requests older than the latest first
// page are dropped: a late page of an earlier list never lands in the new one.
#pragma once

#include "model/MediaModel.h"
#include "model/SpecialModel.h"

#include <QJsonArray>
#include <QJsonObject>

#include <vector>

class MediaListState {
public:
    // ---- records ----
    // Topics (the favourites topics tab) or titles; switching empties neither list.
    bool showsTopics() const { return m_showsTopics; }
    void setShowsTopics(bool topics) { m_showsTopics = topics; }
    const std::vector<model::MediaModelPtr>& medias() const { return m_medias; }
    const std::vector<model::SpecialModelPtr>& topics() const { return m_topics; }
    // Replaces the records (titles take the edit flag the list has; the selection empties).
    void setMedias(std::vector<model::MediaModelPtr> medias);
    void setTopics(std::vector<model::SpecialModelPtr> topics);
    // The records of the kind on show.
    int count() const;
    bool isEmpty() const { return count() == 0; }
    // nullptr for an index outside the list.
    model::MediaModelPtr mediaAt(int index) const;
    model::SpecialModelPtr topicAt(int index) const;

    // ---- editing and selection ----
    bool isEdit() const { return m_isEdit; }
    // Sets the flag, and the edit flag of every title (their check boxes); the selection empties
    // and no title stays ticked.
    void setEdit(bool edit);
    // Marks the title or topic at `index` selected or not (appended to or removed from the
    // selection); false for an index outside the list.
    bool setSelected(int index, bool selected);
    bool isSelected(int index) const;
    void selectAll();
    void deselectAll();
    int selectedCount() const { return int(m_selection.size()); }
    // Every record selected (and at least one).
    bool allSelected() const { return !isEmpty() && selectedCount() == count(); }
    // The ids the deletion sends, in the order of selection: the record ids (edit_id) of titles,
    // the favourite ids (specialId) of topics.
    QJsonArray selectionIds() const;
    // Removes the selected records from the list; the selection empties.
    void removeSelected();

    // ---- history paging (pages of kPageSize) ----
    static constexpr int kPageSize = 30;
    int curPage() const { return m_curPage; }
    // A request of the first page or of the next one: the page to ask for. Each call is a new
    // request; only the latest first page and the pages after it count.
    struct Request {
        int page = 1;
        int serial = 0;
    };
    Request requestFirstPage();
    Request requestNextPage();
    // What a history reply did to the list.
    struct PageOutcome {
        bool stale = false;      // dropped: an older list's reply
        bool reload = false;     // the records changed
        bool noMoreData = false; // everything the backend holds is here
        bool empty = false;      // the list is empty now
    };
    PageOutcome historyPageArrived(const Request& request, const QJsonObject& reply);
    // Whether a failed request is still the current one (its failure is shown).
    bool isCurrent(const Request& request) const { return request.serial >= m_firstSerial; }

private:
    int indexOfSelected(const void* record) const;
    const void* recordAt(int index) const;

    bool m_showsTopics = false;
    std::vector<model::MediaModelPtr> m_medias;
    std::vector<model::SpecialModelPtr> m_topics;
    std::vector<const void*> m_selection; // the selected records, in selection order
    bool m_isEdit = false;
    int m_curPage = 1;
    int m_serial = 0;
    int m_firstSerial = 0; // the serial of the latest first-page request
};
