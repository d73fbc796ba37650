// The favourites pager.
#include "user/CollectListViewController.h"

#include "kit/ui/Button.h"
#include "kit/ui/Fonts.h"
#include "kit/ui/PageContentView.h"
#include "kit/ui/Screen.h"
#include "kit/ui/SegmentTitleBar.h"
#include "model/ReplyValue.h"
#include "net/QZRequestManager.h"
#include "user/MediaListViewController.h"
#include "util/UIColor.h"

using namespace kit::ui;

namespace {
const QStringList& tabTitles() {
    static const QStringList titles = {QStringLiteral("电影"), QStringLiteral("电视剧"),
                                       QStringLiteral("综艺"), QStringLiteral("动漫"),
                                       QStringLiteral("专题")};
    return titles;
}
} // namespace

CollectListViewController::CollectListViewController() = default;

CollectListViewController::~CollectListViewController() = default;

void CollectListViewController::viewDidLoad() {
    QRXBaseViewController::viewDidLoad();
    const double w = Screen::mainBounds().width();
    const double h = Screen::mainBounds().height();
    const double bar = Screen::navigationBarHeight();
    setContentFrame(QRectF(0, bar + kSegmentHeight, w, h - bar - kSegmentHeight));
    m_curSelectIndex = 0;

    Button& right = rightBtn();
    right.setHidden(false);
    right.setTitle(QStringLiteral("编辑"));
    right.setTitleColor(UIColor::hexString(QStringLiteral("ffad43")));
    right.setTitle(QStringLiteral("取消"), Selected);
    right.setTitleColor(UIColor::hexString(QStringLiteral("cccccc")), Selected);
    setQztitle(QStringLiteral("我的收藏"));
    view()->setBackgroundColor(UIColor::hexString(QStringLiteral("ffffff")));

    SegmentTitleBar::Style style;
    // An item margin of 40: each title keeps half of it on either side, so titles stand 40 apart
    // and the row keeps 20 at either end.
    style.spacing = 40;
    style.edgeInset = style.spacing / 2;
    style.font = Fonts::named(QStringLiteral("PingFangSC-Medium"), 15);
    style.selectedFont = style.font;
    style.color = UIColor::hexString(QStringLiteral("666666"));
    style.selectedColor = UIColor::hexString(QStringLiteral("ffad43"));
    style.indicatorColor = UIColor::hexString(QStringLiteral("ffffff"));
    m_segmentView =
        std::make_shared<SegmentTitleBar>(QRectF(0, bar, w, kSegmentHeight), tabTitles(), style);
    m_segmentView->onSelect = [this](int index) {
        m_pageContentView->selectIndex(index, false);
        seletedWithIndex(unsigned(index));
    };
    view()->addSubview(m_segmentView);

    std::vector<std::shared_ptr<ViewController>> pages;
    for (int i = 0; i < kTabCount; ++i) {
        auto tab = std::make_shared<MediaListViewController>();
        tab->setVcType(MediaListViewController::Favourites);
        tab->setCltType(unsigned(i));
        tab->setDelegate(this);
        m_childAr.push_back(tab);
        pages.push_back(tab);
    }
    m_pageContentView = std::make_shared<PageContentView>(
        QRectF(0, bar + kSegmentHeight, w, h - bar - kSegmentHeight), pages, this);
    m_pageContentView->setBackgroundColor(UIColor::hexString(QStringLiteral("ffffff")));
    m_pageContentView->onSettle = [this](int index) {
        m_segmentView->setSelectedIndex(index);
        seletedWithIndex(unsigned(index));
    };
    view()->addSubview(m_pageContentView);
    m_pageContentView->selectIndex(0);
    m_segmentView->setSelectedIndex(0, false);

    // Asked for once the tabs exist, so that an early reply has somewhere to go.
    requestFavourites();
}

std::vector<ViewController*> CollectListViewController::childrenForAppearance() const {
    // Only the tab on show appears with the pager.
    if (m_pageContentView)
        if (ViewController* page = m_pageContentView->currentPage())
            return {page};
    return {};
}

void CollectListViewController::requestFavourites() {
    std::weak_ptr<ViewController> weak = weak_from_this();
    QZRequestManager::manger().collectionsGetListWithDic(
        QJsonObject(),
        [weak](const QJsonObject& reply) {
            auto self = std::static_pointer_cast<CollectListViewController>(weak.lock());
            if (self && model::ReplyValue::isSuccess(reply))
                self->setDataDic(reply.value(QLatin1String("data")).toObject());
        },
        [weak](const kit::HttpError&) {
            if (auto self = std::static_pointer_cast<CollectListViewController>(weak.lock()))
                self->showNoneNetViewWithError(QString());
        });
}

void CollectListViewController::setDataDic(const QJsonObject& data) {
    m_dataDic.clear();
    for (auto it = data.begin(); it != data.end(); ++it) {
        CollectListRecords records;
        for (const QJsonValue& v : it.value().toArray()) {
            if (it.key() == QLatin1String("5"))
                records.topics.push_back(model::SpecialModel::initModelWithDic(v.toObject()));
            else
                records.medias.push_back(
                    model::MediaModel::mediaCollectionListWithDic(v.toObject()));
        }
        m_dataDic[it.key()] = std::move(records);
    }
    for (unsigned i = 0; i < m_childAr.size(); ++i) {
        m_childAr[i]->setDataArray(recordsOf(i));
        m_childAr[i]->setCltType(i);
    }
    seletedWithIndex(m_curSelectIndex);
}

CollectListRecords CollectListViewController::recordsOf(unsigned index) const {
    const auto it = m_dataDic.find(keyOf(index));
    return it == m_dataDic.end() ? CollectListRecords() : it->second;
}

void CollectListViewController::seletedWithIndex(unsigned index) {
    if (index >= m_childAr.size())
        return;
    m_curSelectIndex = index;
    MediaListViewController& tab = *m_childAr[index];
    tab.setCltType(index);
    tab.reloadList();
    clickRightBtnWithArray(recordsOf(index));
}

void CollectListViewController::clickRightBtnWithArray(const CollectListRecords& records,
                                                       unsigned cltType) {
    clickRightBtnWithArray(records);
    m_dataDic[keyOf(cltType)] = records;
}

void CollectListViewController::clickRightBtnWithArray(const CollectListRecords& records) {
    rightBtn().setHidden(records.isEmpty());
    rightBtn().setSelected(false);
}

void CollectListViewController::rightBtnClick(Button& button) {
    if (m_curSelectIndex < m_childAr.size())
        m_childAr[m_curSelectIndex]->collectClickRightBtn(button);
}

void CollectListViewController::refreshBtnClick() {
    QRXBaseViewController::refreshBtnClick();
    requestFavourites();
}

void CollectListViewController::collectListCltDataArrayDidChangeWithArray(
    const CollectListRecords& records, unsigned cltType) {
    clickRightBtnWithArray(records, cltType);
}
