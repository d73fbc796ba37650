// The exchange centre.
#include "user/ExchangeViewController.h"

#include "app/VazAvaVud.h"
#include "kit/core/DispatchQueue.h"
#include "kit/ui/Button.h"
#include "kit/ui/Fonts.h"
#include "kit/ui/Label.h"
#include "kit/ui/LoadMoreFooter.h"
#include "kit/ui/Screen.h"
#include "model/ReplyValue.h"
#include "model/UserModel.h"
#include "net/QZRequestManager.h"
#include "user/ConverDetailModel.h"
#include "user/ConverModel.h"
#include "user/ExchangeDetailTableViewCell.h"
#include "util/ListItem.h"
#include "util/Tools.h"
#include "util/UIColor.h"

#include <QJsonArray>

using namespace kit::ui;
namespace RV = model::ReplyValue;

namespace {
const QString kConverCell = QStringLiteral("ExchangerConverTableViewCell");
const QString kDetailCell = QStringLiteral("ExchangeDetailTableViewCell");
constexpr double kTopBand = 81;
constexpr double kTabRow = 48;
} // namespace

ExchangeViewController::~ExchangeViewController() {
    if (m_tableView) {
        m_tableView->setDataSource(nullptr);
        m_tableView->setDelegate(nullptr);
    }
}

void ExchangeViewController::viewDidLoad() {
    QRXBaseViewController::viewDidLoad();
    setQztitle(QStringLiteral("兑换中心"));
    const double w = Screen::mainBounds().width();
    const double h = Screen::mainBounds().height();
    const double bar = Screen::navigationBarHeight();
    view()->setBackgroundColor(UIColor::hexString("f2f2f2"));

    m_topBgView = View::make<View>(QRectF(0, bar, w, kTopBand));
    m_topBgView->setBackgroundColor(UIColor::hexString("333333"));
    view()->addSubview(m_topBgView);
    m_shareTitleLabel = View::make<Label>(QRectF(20, 18, w - 40, 18));
    m_shareTitleLabel->setFont(Fonts::named(QStringLiteral("PingFangSC-Regular"), 13));
    m_shareTitleLabel->setTextColor(UIColor::hexString("cccccc"));
    m_shareTitleLabel->setText(QStringLiteral("已成功邀请"));
    m_topBgView->addSubview(m_shareTitleLabel);
    m_sahreCountLabel = View::make<Label>(QRectF(20, 38, w - 40, 30));
    m_sahreCountLabel->setFont(Fonts::named(QStringLiteral("PingFangSC-Medium"), 15));
    m_sahreCountLabel->setTextColor(Qt::white);
    m_topBgView->addSubview(m_sahreCountLabel);

    auto tab = [&](double x, const QString& title, std::shared_ptr<View>& background,
                   std::shared_ptr<Button>& button, std::shared_ptr<View>& marker) {
        background = View::make<View>(QRectF(x, bar + kTopBand, w / 2, kTabRow));
        view()->addSubview(background);
        button = View::make<Button>(QRectF(0, 0, w / 2, kTabRow));
        button->setTitle(title);
        button->setFont(Fonts::named(QStringLiteral("PingFangSC-Medium"), 15));
        button->setTitleColor(UIColor::hexString("888888"), ControlState::Normal);
        button->setTitleColor(UIColor::hexString("333333"), ControlState::Selected);
        background->addSubview(button);
        marker = View::make<View>(QRectF((w / 2 - 30) / 2, kTabRow - 3, 30, 3));
        marker->setBackgroundColor(UIColor::hexString("ffad43"));
        marker->setCornerRadius(1.5);
        background->addSubview(marker);
    };
    tab(0, QStringLiteral("兑换特权"), m_firstView, m_firstBtn, m_firstControl);
    tab(w / 2, QStringLiteral("兑换记录"), m_secondView, m_secondBtn, m_secondControl);
    m_firstBtn->addTarget(ControlEvent::TouchUpInside, [this](Control&) { firstBtnClick(); });
    m_secondBtn->addTarget(ControlEvent::TouchUpInside, [this](Control&) { secondBtnClick(); });

    const double top = bar + kTopBand + kTabRow;
    m_exContentView = View::make<View>(QRectF(0, top, w, h - top));
    view()->addSubview(m_exContentView);
    m_tableView = View::make<TableView>(QRectF(0, 0, w, h - kTopBand - bar - kTabRow));
    m_tableView->setBackgroundColor(Qt::white);
    m_tableView->setSeparatorStyle(TableViewSeparatorStyle::None);
    m_tableView->registerClass<ExchangerConverTableViewCell>(kConverCell);
    m_tableView->registerClass<ExchangeDetailTableViewCell>(kDetailCell);
    m_tableView->setTableFooterView(View::make<View>());
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);
    m_exContentView->addSubview(m_tableView);

    showFirst();
    m_secondDataArray.clear();
    getConverData();
    m_curPage = 1;
    initUI();
}

void ExchangeViewController::initUI() {
    auto user = VazAvaVud::defaultObj().userModel();
    const QString count = user ? user->shareSucCount() : QStringLiteral("0");
    AttributedText text;
    text.append(count, UIColor::hexString("ffad43"),
                Fonts::named(QStringLiteral("DIN-BoldItalic"), 24));
    text.append(QStringLiteral("位"));
    m_sahreCountLabel->setAttributedText(text);
}

void ExchangeViewController::showFirst() {
    m_firstControl->setHidden(false);
    m_firstView->setBackgroundColor(UIColor::hexString("ffffff"));
    m_firstBtn->setSelected(true);
    m_secondBtn->setSelected(false);
    m_secondView->setBackgroundColor(UIColor::hexString("f2f2f2"));
    m_secondControl->setHidden(true);
    m_curIndex = 1;
    if (m_footer) {
        EdgeInsets inset = m_tableView->contentInset();
        inset.bottom = std::max(0.0, inset.bottom - LoadMoreFooter::kHeight);
        m_tableView->setContentInset(inset);
        m_footer->removeFromSuperview();
        m_footer.reset();
    }
}

void ExchangeViewController::showSecond() {
    m_secondControl->setHidden(false);
    m_secondView->setBackgroundColor(UIColor::hexString("ffffff"));
    m_secondBtn->setSelected(true);
    m_firstBtn->setSelected(false);
    m_firstView->setBackgroundColor(UIColor::hexString("f2f2f2"));
    m_firstControl->setHidden(true);
    m_curIndex = 2;
    if (!m_footer) {
        std::weak_ptr<ViewController> weak = weak_from_this();
        m_footer = LoadMoreFooter::attach(*m_tableView, [weak] {
            if (auto self = std::static_pointer_cast<ExchangeViewController>(weak.lock()))
                self->footerRefreshAction();
        });
    }
    updateFooterVisibility();
}

// The footer hides while the list is empty and follows the end of the reloaded rows.
void ExchangeViewController::updateFooterVisibility() {
    if (!m_footer)
        return;
    m_footer->setHidden(m_secondDataArray.empty());
    m_tableView->layoutIfNeeded();
    m_footer->setFrame(QRectF(0, m_tableView->contentSize().height(), m_tableView->bounds().width(),
                              LoadMoreFooter::kHeight));
}

void ExchangeViewController::firstBtnClick() {
    showFirst();
    m_tableView->reloadData();
    getConverData();
}

void ExchangeViewController::secondBtnClick() {
    showSecond();
    m_curPage = 1;
    m_tableView->reloadData();
    updateFooterVisibility();
    getDetailData();
}

// The page number moves on only when its page arrives, so a failed page is asked for again.
void ExchangeViewController::footerRefreshAction() {
    getDetailData();
}

void ExchangeViewController::getConverData() {
    std::weak_ptr<ViewController> weak = weak_from_this();
    QZRequestManager::manger().getConverDataSuccess(
        [weak](const QJsonObject& reply) {
            auto self = std::static_pointer_cast<ExchangeViewController>(weak.lock());
            if (!self || !RV::isSuccess(reply))
                return;
            const QJsonObject data = reply.value(QStringLiteral("data")).toObject();
            if (auto user = VazAvaVud::defaultObj().userModel())
                user->setShareSucCount(RV::rawText(data, QStringLiteral("share_num")));
            std::vector<std::shared_ptr<ConverModel>> offers;
            for (const QJsonValue& v : data.value(QStringLiteral("share_exchange")).toArray())
                offers.push_back(ConverModel::initConverWithDic(v.toObject()));
            self->m_firstDataArray = std::move(offers);
            self->m_tableView->reloadData();
            self->initUI();
        },
        [](const kit::HttpError&) {});
}

void ExchangeViewController::getDetailData() {
    std::weak_ptr<ViewController> weak = weak_from_this();
    const long page = m_curPage;
    QZRequestManager::manger().getUserShareDetaiListWithCurPage(
        page, kPageSize,
        [weak, page](const QJsonObject& reply) {
            auto self = std::static_pointer_cast<ExchangeViewController>(weak.lock());
            if (!self)
                return;
            if (!RV::isSuccess(reply)) {
                if (self->m_footer)
                    self->m_footer->endRefreshing();
                return;
            }
            const QJsonObject data = reply.value(QStringLiteral("data")).toObject();
            const qint64 total = RV::integer(data, QStringLiteral("listCount"));
            if (total == 0)
                Tools::showToast(QStringLiteral("记录为空"));
            if (page != 1 && total == qint64(self->m_secondDataArray.size())) {
                if (self->m_footer)
                    self->m_footer->endRefreshingWithNoMoreData();
                return;
            }
            if (page == 1)
                self->m_secondDataArray.clear();
            for (const QJsonValue& v : data.value(QStringLiteral("list")).toArray())
                self->m_secondDataArray.push_back(ConverDetailModel::initWithDic(v.toObject()));
            self->m_curPage = page + 1;
            // The footer settles before the reload: a shorter list may bring it into view, and the
            // next page it then asks for must stay in flight. Records started again from page 1
            // load more again, though a footer kept from an earlier visit had loaded them all.
            if (self->m_footer) {
                if (total == 0) {
                    self->m_footer->endRefreshingWithNoMoreData();
                } else {
                    if (page == 1)
                        self->m_footer->resetNoMoreData();
                    self->m_footer->endRefreshing();
                }
            }
            self->m_tableView->reloadData();
            self->updateFooterVisibility();
        },
        [weak](const kit::HttpError&) {
            auto self = std::static_pointer_cast<ExchangeViewController>(weak.lock());
            if (self && self->m_footer)
                self->m_footer->endRefreshing();
        });
}

void ExchangeViewController::converBtnClickWithModel(const std::shared_ptr<ConverModel>& model) {
    if (!model)
        return;
    std::weak_ptr<ViewController> weak = weak_from_this();
    Tools::tipMessage(
        QStringLiteral("是否继续兑换%1个月特权会员，这将使用您%2个邀请人数？")
            .arg(model->validityTime)
            .arg(model->needNum),
        QStringLiteral("提示"), QStringLiteral("兑换"), QStringLiteral("取消"),
        [weak, model] {
            QZRequestManager::manger().userConvertVipWithShareId(
                model->converId,
                [weak, model](const QJsonObject& reply) {
                    if (!RV::isSuccess(reply))
                        return;
                    VazAvaVud& app = VazAvaVud::defaultObj();
                    app.getUserInfo();
                    if (auto user = app.userModel()) {
                        const qint64 left = std::max<qint64>(
                            0, RV::integerOfText(user->shareSucCount()) - model->needNum);
                        user->setShareSucCount(QString::number(left));
                    }
                    auto self = std::static_pointer_cast<ExchangeViewController>(weak.lock());
                    if (self) {
                        self->initUI();
                        self->m_tableView->reloadData();
                    }
                    const QJsonObject activity = reply.value(QStringLiteral("data"))
                                                     .toObject()
                                                     .value(QStringLiteral("activity"))
                                                     .toObject();
                    const QString picture = RV::rawText(activity, QStringLiteral("activity_pic"));
                    const QString time = RV::rawText(activity, QStringLiteral("vip_time"));
                    const QString close = RV::rawText(activity, QStringLiteral("close_pic"));
                    if (picture.isEmpty())
                        Tools::showToast(QStringLiteral("兑换成功！"));
                    // The overlay announces the exchange whatever becomes of the refresh.
                    auto announce = [picture, close, time] {
                        if (!picture.isEmpty())
                            kit::onMain([picture, close, time] {
                                VazAvaVud::defaultObj().alertWithUrl(picture, close, time, nullptr);
                            });
                    };
                    QZRequestManager::manger().userGetInfoSuccess(
                        [announce](const QJsonObject& info) {
                            if (RV::isSuccess(info))
                                VazAvaVud::defaultObj().setUserModel(model::UserModel::initWithDic(
                                    info.value(QStringLiteral("data")).toObject()));
                            announce();
                        },
                        [announce](const kit::HttpError&) { announce(); });
                },
                [](const kit::HttpError&) {});
        },
        [] {});
}

int ExchangeViewController::numberOfRowsInSection(TableView&, int) {
    return m_curIndex == 1 ? int(m_firstDataArray.size()) : int(m_secondDataArray.size());
}

std::shared_ptr<TableViewCell> ExchangeViewController::cellForRowAtIndexPath(TableView& table,
                                                                             IndexPath path) {
    if (m_curIndex == 1) {
        const auto* item = listItem(m_firstDataArray, path.row);
        if (!item)
            return nullptr;
        auto cell = std::static_pointer_cast<ExchangerConverTableViewCell>(
            table.dequeueReusableCell(kConverCell, path));
        cell->setSelectionStyle(TableViewCellSelectionStyle::None);
        cell->setDelegate(this);
        cell->setModel(*item);
        return cell;
    }
    const auto* item = listItem(m_secondDataArray, path.row);
    if (!item)
        return nullptr;
    auto cell = std::static_pointer_cast<ExchangeDetailTableViewCell>(
        table.dequeueReusableCell(kDetailCell, path));
    cell->setSelectionStyle(TableViewCellSelectionStyle::None);
    cell->setModel(*item);
    return cell;
}

std::optional<double> ExchangeViewController::heightForRowAtIndexPath(TableView&, IndexPath) {
    return m_curIndex == 1 ? 81.0 : 92.0;
}
