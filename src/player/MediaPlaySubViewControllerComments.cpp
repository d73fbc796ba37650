// The play screen's comments: the first page (or the empty-comments block), further pages through
// the load-more footer, the count in the header, and a fresh first page after a new comment.
#include "player/MediaPlaySubViewController.h"

#include "kit/core/DispatchQueue.h"
#include "kit/ui/LoadMoreFooter.h"
#include "kit/ui/NavigationController.h"
#include "model/MediaModel.h"
#include "net/QZRequestManager.h"
#include "player/AddMediaCommentViewController.h"
#include "player/CommentView.h"

#include <QJsonArray>

namespace {

// The code may come as a number or as numeric text: going through QVariant accepts both 200 and
// "200", where QJsonValue::toInt would give 0 for the text. A missing code also converts to 0 and
// so counts as a failure.
bool isSuccess(const QJsonObject& reply) {
    return reply.value(QLatin1String("code")).toVariant().toInt() == 200;
}

// A missing or wrongly typed data or list falls through Qt's empty defaults, so such a reply looks
// the same as a page without comments.
QJsonArray listOf(const QJsonObject& reply) {
    return reply.value(QLatin1String("data")).toObject().value(QLatin1String("list")).toArray();
}

} // namespace

// Asks for page m_curCommentPage, so the caller must have set it to 1 first. The reply replaces
// the whole list; a failed request leaves the present rows alone.
void MediaPlaySubViewController::getMediaCommentWithMediaId(const QString& mediaId) {
    // Takes away the empty-comments block that an earlier empty first page left as the table's
    // footer view; applyComments puts it back if the list is still empty.
    if (m_tableView)
        m_tableView->setTableFooterView(std::make_shared<kit::ui::View>());
    auto weak = weakSelf();
    QZRequestManager::manger().getCommentWithVodId(
        mediaId, m_curCommentPage, kCommentPageSize,
        [weak](const QJsonObject& reply) {
            auto self = weak.lock();
            // goBack sets m_left while the screen may still be alive during the pop, so a
            // successful lock alone does not mean the reply is wanted.
            if (!self || self->m_left || !isSuccess(reply))
                return;
            self->applyComments(reply, true);
        },
        [](const kit::HttpError&) {});
}

// The page number moves before the request and is taken back on failure: from page 1 a pull asks
// for page 2, and an error returns it to 1.
void MediaPlaySubViewController::footerRefreshAction() {
    ++m_curCommentPage;
    refreshCommentData();
}

void MediaPlaySubViewController::refreshCommentData() {
    auto weak = weakSelf();
    // A page that does not arrive is asked for again by the next pull.
    const auto takeBack = [weak] {
        auto self = weak.lock();
        if (!self || self->m_left)
            return;
        // The floor matters when addCommentSuccess resets the page to 1 while a further page is
        // pending: its failure would otherwise leave 0.
        self->m_curCommentPage = std::max(1L, self->m_curCommentPage - 1);
        if (self->m_footer)
            self->m_footer->endRefreshing();
    };
    QZRequestManager::manger().getCommentWithVodId(
        m_mediaId, m_curCommentPage, kCommentPageSize,
        [weak, takeBack](const QJsonObject& reply) {
            auto self = weak.lock();
            if (!self || self->m_left)
                return;
            if (!isSuccess(reply)) {
                takeBack();
                return;
            }
            self->applyComments(reply, false);
        },
        [takeBack](const kit::HttpError&) { takeBack(); });
}

// Changes m_commentList directly and leaves the table's reload to kit::onMain. The list must be
// changed before the reload, because the data source reads its counts and rows from it.
void MediaPlaySubViewController::applyComments(const QJsonObject& reply, bool firstPage) {
    const QJsonArray list = listOf(reply);
    auto weak = weakSelf();
    const auto reload = [weak] {
        auto self = weak.lock();
        if (!self || !self->m_tableView)
            return;
        self->m_tableView->reloadData();
        if (self->m_footer)
            self->m_footer->update();
    };
    if (!firstPage) {
        // An empty further page marks the end of the comments: no row changes, so the footer is
        // told and the table is not reloaded.
        if (list.isEmpty()) {
            kit::onMain([weak] {
                if (auto self = weak.lock(); self && self->m_footer)
                    self->m_footer->endRefreshingWithNoMoreData();
            });
            return;
        }
        for (const QJsonValue& c : list)
            m_commentList.push_back(CommentModel::initWithDataDic(c.toObject()));
        kit::onMain([weak, reload] {
            reload();
            if (auto self = weak.lock(); self && self->m_footer)
                self->m_footer->endRefreshing();
        });
        return;
    }

    // The footer is attached once, with the first non-empty first page, and later first pages
    // reuse it. Its callback holds the screen weakly, since the screen owns the footer and a
    // strong capture would form a cycle.
    if (!list.isEmpty() && m_tableView && !m_footer) {
        m_footer = kit::ui::LoadMoreFooter::attach(*m_tableView, [weak] {
            if (auto self = weak.lock())
                self->footerRefreshAction();
        });
        m_footer->setAutomaticallyHidden(true);
    }
    // A first page starts the list again, so further pages may be asked for again.
    if (m_footer)
        m_footer->resetNoMoreData();
    // Built aside and moved in whole, so rows from further pages go too: after three loaded pages,
    // a new comment brings the list back to its first page.
    std::vector<CommentModelPtr> comments;
    for (const QJsonValue& c : list)
        comments.push_back(CommentModel::initWithDataDic(c.toObject()));
    m_commentList = std::move(comments);
    kit::onMain(reload);
    // Without comments the table has one section and no comment header, so the block stands in as
    // the table's footer view. The load-more footer is dropped; a later non-empty first page
    // attaches a new one.
    if (m_commentList.empty() && m_tableView) {
        if (m_footer) {
            m_footer->detach();
            m_footer.reset();
        }
        const double w = geometry().W;
        m_commentView = std::make_shared<CommentView>(QRectF(0, 0, w, kEmptyCommentsHeight));
        auto holder = std::make_shared<kit::ui::View>(QRectF(0, 0, w, kEmptyCommentsHeight));
        holder->addSubview(m_commentView);
        m_tableView->setTableFooterView(holder);
        m_commentView->setCommentList({});
        kit::onMain(reload);
    }
}

void MediaPlaySubViewController::getCommentCountWithMediaId(const QString& mediaId) {
    auto weak = weakSelf();
    QZRequestManager::manger().getcommentTotalWithMediaId(
        mediaId,
        [weak](const QJsonObject& reply) {
            auto self = weak.lock();
            if (!self || self->m_left || !isSuccess(reply))
                return;
            const QJsonValue total =
                reply.value(QLatin1String("data")).toObject().value(QLatin1String("total"));
            // Clamped before the cast to unsigned, where -1 would become 18446744073709551615. A
            // missing total gives 0.
            const qint64 count = std::max<qint64>(0, total.toVariant().toLongLong());
            // The header view is built in viewDidLoad together with the table, so the table check
            // below covers both.
            self->loadViewIfNeeded();
            kit::onMain([weak, count] {
                auto screen = weak.lock();
                if (!screen || !screen->m_tableView)
                    return;
                screen->m_tableView->reloadData();
                screen->m_mediaHeaderView->setCommentCount(quint64(count));
            });
        },
        [](const kit::HttpError&) {});
}

// The page is reset before the list request, which reads it. The count and the list are separate
// requests and may be answered in either order.
void MediaPlaySubViewController::addCommentSuccess() {
    m_curCommentPage = 1;
    getCommentCountWithMediaId(m_mediaId);
    getMediaCommentWithMediaId(m_mediaId);
}

void MediaPlaySubViewController::MediaPlayControllerViewCommentBtnClick() {
    kit::ui::NavigationController* nav = navigationController();
    if (!nav || !m_model)
        return;
    auto composer = std::make_shared<AddMediaCommentViewController>();
    composer->setVod_id(m_model->vod_id);
    // Stops playback and a running advert countdown before the composer covers the screen;
    // viewDidAppear resumes them on return where its conditions allow.
    pauseTimerOrPlay();
    nav->pushViewController(composer, true);
}
