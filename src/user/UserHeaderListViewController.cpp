// The avatar chooser.
#include "user/UserHeaderListViewController.h"

#include "kit/core/DispatchQueue.h"
#include "kit/ui/Button.h"
#include "kit/ui/CollectionViewCell.h"
#include "kit/ui/Fonts.h"
#include "kit/ui/Resources.h"
#include "kit/ui/Screen.h"
#include "model/ReplyValue.h"
#include "net/QZRequestManager.h"
#include "user/UserCenterHeaderCollectionViewCell.h"
#include "util/Tools.h"
#include "util/UIColor.h"

using namespace kit::ui;

namespace {
// Fetches the list of ready-made avatars, shows it as a grid and saves the one picked. initData()
// fills m_dataArray and then reloads the grid, which reads its cells back from that array. A tap
// copies the chosen entry's id into m_picId, and submitBtnClick() passes it on through
// updateHeader(), with m_saving blocking a second save. Replies reach the screen through weak
// pointers, so one that arrives after the screen has gone is dropped.
const QString kFooterId = QStringLiteral("SubmitBtnSubView");
}

// The button is built here and not with the grid, so submitBtn() can be dereferenced before the
// view loads. It starts disabled because there is no id to save until a cell is picked.
UserHeaderListViewController::UserHeaderListViewController() {
    const double w = Screen::mainBounds().width();
    m_submitBtn = View::make<Button>();
    m_submitBtn->setFrame(QRectF((w - 351) / 2, 36, 351, 39));
    m_submitBtn->setBackgroundImage(Resources::image(QStringLiteral("me_changeheader_btn_sure")));
    m_submitBtn->setTitle(QStringLiteral("确定"));
    m_submitBtn->setTitle(QStringLiteral("保存中..."), Selected);
    m_submitBtn->setTitleColor(UIColor::hexString(QStringLiteral("fffefe")));
    m_submitBtn->setTitleColor(UIColor::hexString(QStringLiteral("fffefe")), Selected);
    m_submitBtn->setFont(Fonts::named(QStringLiteral("PingFangSC-Medium"), 16));
    m_submitBtn->setEnabled(false);
    m_submitBtn->addTarget(ControlEvent::TouchUpInside, [this](Control&) { submitBtnClick(); });
}

// The grid is shared and holds this screen as a raw data source and delegate, so both are cleared
// in case another owner keeps the grid alive longer.
UserHeaderListViewController::~UserHeaderListViewController() {
    if (m_collectionView) {
        m_collectionView->setDataSource(nullptr);
        m_collectionView->setDelegate(nullptr);
    }
}

// Built on first use, so whichever caller comes first gets a fully wired grid and later calls
// return the same one.
CollectionView& UserHeaderListViewController::collectionView() {
    if (!m_collectionView) {
        const QRectF screen = Screen::mainBounds();
        const double w = screen.width();
        const double bar = Screen::navigationBarHeight();
        CollectionViewFlowLayout layout;
        // Four cells and three gaps of 1 fill the width exactly: a width of 375 gives (375 - 3) /
        // 4 = 93, and 4 * 93 + 3 = 375.
        const double side = (w - 3) / 4;
        layout.itemSize = QSizeF(side, side);
        layout.minimumInteritemSpacing = 1;
        layout.minimumLineSpacing = 1;
        // The height of 75 is the button's top offset of 36 plus its height of 39; change them
        // together.
        layout.footerReferenceSize = QSizeF(w, 75);
        m_collectionView = std::make_shared<CollectionView>(
            QRectF(0, bar, w, screen.height() - bar - Screen::homeIndicatorHeight()), layout);
        m_collectionView->setBackgroundColor(UIColor::hexString(QStringLiteral("ffffff")));
        m_collectionView->setShowsVerticalScrollIndicator(false);
        m_collectionView->registerClass<UserCenterHeaderCollectionViewCell>(
            UserCenterHeaderCollectionViewCell::kReuseIdentifier);
        m_collectionView->registerSupplementaryClass<CollectionReusableView>(
            kElementKindSectionFooter, kFooterId);
        m_collectionView->setDataSource(this);
        m_collectionView->setDelegate(this);
    }
    return *m_collectionView;
}

void UserHeaderListViewController::viewDidLoad() {
    QRXBaseViewController::viewDidLoad();
    setQztitle(QStringLiteral("头像选择"));
    view()->setBackgroundColor(UIColor::hexString(QStringLiteral("ffffff")));
    view()->addSubview(collectionView().sharedFromThis());
    initData();
}

// Needs the screen to be owned by a shared_ptr already, otherwise weak_from_this() is empty and
// the reply is dropped. A failed request or an unsuccessful reply leaves the current list as it
// was.
void UserHeaderListViewController::initData() {
    std::weak_ptr<ViewController> weak = weak_from_this();
    QZRequestManager::manger().getBackUserPicSuccess(
        [weak](const QJsonObject& reply) {
            auto self = std::static_pointer_cast<UserHeaderListViewController>(weak.lock());
            if (!self || !model::ReplyValue::isSuccess(reply))
                return;
            self->m_dataArray = reply.value(QStringLiteral("data")).toArray();
            // The reload is queued to the main thread and locks the weak pointer again, because
            // the screen may be gone by the time it runs.
            kit::onMain([weak] {
                if (auto screen =
                        std::static_pointer_cast<UserHeaderListViewController>(weak.lock()))
                    screen->collectionView().reloadData();
            });
        },
        [](const kit::HttpError&) {});
}

void UserHeaderListViewController::submitBtnClick() {
    // One save at a time: the button reads "保存中..." while it runs.
    if (m_saving || m_picId.isEmpty())
        return;
    updateHeader();
}

// Checks for an empty id itself but not m_saving; that guard sits in submitBtnClick(), so a direct
// call can start a second save.
void UserHeaderListViewController::updateHeader() {
    if (m_picId.isEmpty())
        return;
    m_saving = true;
    m_submitBtn->setSelected(true);
    std::weak_ptr<ViewController> weak = weak_from_this();
    // Shared by both outcomes, so the saving state is undone on failure too and the same avatar
    // can be submitted again. The screen is left only after a successful save.
    auto finish = [weak](bool saved) {
        auto self = std::static_pointer_cast<UserHeaderListViewController>(weak.lock());
        if (!self)
            return;
        self->m_saving = false;
        self->m_submitBtn->setSelected(false);
        if (saved) {
            Tools::showToast(QStringLiteral("操作成功"));
            self->leftBtnClick();
        }
    };
    QZRequestManager::manger().updateUserPicWithPicId(
        m_picId,
        [finish](const QJsonObject& reply) { finish(model::ReplyValue::isSuccess(reply)); },
        [finish](const kit::HttpError&) { finish(false); });
}

int UserHeaderListViewController::numberOfItemsInSection(CollectionView&, int) {
    return static_cast<int>(m_dataArray.size());
}

std::shared_ptr<CollectionViewCell>
UserHeaderListViewController::cellForItemAtIndexPath(CollectionView& grid, IndexPath ip) {
    auto cell = std::static_pointer_cast<UserCenterHeaderCollectionViewCell>(
        grid.dequeueReusableCell(UserCenterHeaderCollectionViewCell::kReuseIdentifier, ip));
    // The array is replaced before the queued reload runs, so the grid may still ask for a row of
    // the old list. With 12 entries replaced by 8, row 10 gets a cell without new data instead of
    // an out-of-range read.
    if (ip.row >= 0 && ip.row < m_dataArray.size())
        cell->setDataDic(m_dataArray.at(ip.row).toObject());
    return cell;
}

// The one button is attached to whichever footer is dequeued, so its title, selected and enabled
// states don't depend on footer reuse.
std::shared_ptr<CollectionReusableView>
UserHeaderListViewController::viewForSupplementaryElementOfKind(CollectionView& grid,
                                                                const QString& kind, IndexPath ip) {
    auto footer = grid.dequeueReusableSupplementaryView(kind, kFooterId, ip);
    if (footer && kind == kElementKindSectionFooter)
        footer->addSubview(m_submitBtn);
    return footer;
}

void UserHeaderListViewController::didSelectItemAtIndexPath(CollectionView&, IndexPath ip) {
    if (ip.row < 0 || ip.row >= m_dataArray.size())
        return;
    m_picId = model::ReplyValue::rawText(m_dataArray.at(ip.row).toObject(), QStringLiteral("id"));
    m_submitBtn->setEnabled(true);
}

// The button stays enabled here; the empty id is what makes submitBtnClick() do nothing. When the
// choice moves to another cell, this has to run before the new selection is stored, or it would
// wipe the new id.
void UserHeaderListViewController::didDeselectItemAtIndexPath(CollectionView&, IndexPath) {
    m_picId.clear();
}
