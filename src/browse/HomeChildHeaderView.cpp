// The banner header of a category page.
#include "browse/HomeChildHeaderView.h"

#include "app/VazAvaVud.h"
#include "kit/ui/BannerCarousel.h"
#include "kit/ui/Fonts.h"
#include "kit/ui/Resources.h"
#include "kit/ui/Screen.h"
#include "model/ReplyValue.h"
#include "promo/QZAdScrollView.h"
#include "util/Tools.h"
#include "util/UIColor.h"

#include <QJsonObject>

using namespace kit::ui;

// The ticker reports through a delegate it holds weakly; this small object is that delegate.
class HomeChildHeaderView::TickerTaps : public QZAdScrollViewDelegate {
public:
    explicit TickerTaps(HomeChildHeaderView* header) : header(header) {}
    void qzAdScrollViewSelectIndex(int index) override {
        if (header)
            header->qzAdScrollViewSelectIndex(index);
    }
    HomeChildHeaderView* header;
};

double HomeChildHeaderView::bannerHeight() {
    return Screen::mainBounds().width() / 375 * 187;
}

HomeChildHeaderView::HomeChildHeaderView(const QRectF& frame) : View(frame) {
    setClipsToBounds(true);
    m_tickerTaps = std::make_shared<TickerTaps>(this);
    adView().addSubview(std::static_pointer_cast<View>(adScrollView().sharedFromThis()));
    addSubview(banner().sharedFromThis());
    addSubview(adView().sharedFromThis());
}

HomeChildHeaderView::~HomeChildHeaderView() {
    m_tickerTaps->header = nullptr;
}

BannerCarousel& HomeChildHeaderView::banner() {
    if (!m_banner) {
        const double w = Screen::mainBounds().width();
        m_banner = std::make_shared<BannerCarousel>(QRectF(0, 0, w, bannerHeight()));
        m_banner->setPlaceholderImage(Resources::image(QStringLiteral("pic_default_horizonta")));
        const QColor accent = UIColor::hexString(QStringLiteral("ffad43"));
        m_banner->setCurrentDotImage(Tools::createImageWithColor(accent, QSizeF(10, 5)));
        m_banner->setDotImage(Resources::image(QStringLiteral("index_banner_doct_normal")));
        m_banner->setCurrentDotColor(accent);
        m_banner->setDotColor(UIColor::hexString(QStringLiteral("ffffff")));
        m_banner->setDotSize(QSizeF(6, 5));
        m_banner->setDotsRightInset(15);
        m_banner->setAutoScrollInterval(4000);
        m_banner->setTitleFont(Fonts::named(QStringLiteral("PingFangSC-Medium"), 18));
        m_banner->setBackgroundColor(QColor());
        m_banner->onSelect = [this](int index) { bannerDidSelectIndex(index); };
    }
    return *m_banner;
}

View& HomeChildHeaderView::adView() {
    if (!m_adView) {
        const double w = Screen::mainBounds().width();
        m_adView = std::make_shared<View>(QRectF(0, bannerHeight(), w, kNoticeHeight));
        const QColor line = UIColor::hexString(QStringLiteral("f2f2f2"));
        auto top = std::make_shared<View>(QRectF(0, 0, w, 0.5));
        top->setBackgroundColor(line);
        auto bottom = std::make_shared<View>(QRectF(0, 44, w, 1));
        bottom->setBackgroundColor(line);
        m_adView->addSubview(top);
        m_adView->addSubview(bottom);
        m_adView->setHidden(true);
    }
    return *m_adView;
}

QZAdScrollView& HomeChildHeaderView::adScrollView() {
    if (!m_ticker) {
        m_ticker = std::make_shared<QZAdScrollView>(QRectF(0, 0, Screen::mainBounds().width(), 43));
        m_ticker->setDelegate(m_tickerTaps);
    }
    return *m_ticker;
}

void HomeChildHeaderView::setBannerArray(const QJsonArray& banners) {
    m_bannerArray = banners;
    m_urls.clear();
    m_titles.clear();
    for (const QJsonValue& v : banners) {
        const QJsonObject item = v.toObject();
        m_urls << model::ReplyValue::rawText(item, QStringLiteral("slide_pic"));
        m_titles << model::ReplyValue::rawText(item, QStringLiteral("banner_content"));
    }
    banner().setImageURLs(m_urls);
    banner().setTitles(m_titles);
}

void HomeChildHeaderView::setAdDataArray(const QJsonArray& notices) {
    m_adDataArray = notices;
    if (notices.isEmpty()) {
        adView().setHidden(true);
        return;
    }
    adView().setHidden(false);
    adScrollView().setDataArray(notices);
}

void HomeChildHeaderView::bannerDidSelectIndex(int index) {
    if (index < 0 || index >= m_bannerArray.size())
        return;
    const QJsonObject item = m_bannerArray.at(index).toObject();
    if (model::ReplyValue::integer(item, QStringLiteral("type")) == 13)
        VazAvaVud::defaultObj().addAdinfoWithLocation(
            2, model::ReplyValue::rawText(item, QStringLiteral("id")));
    selectedIndexWithData(item);
}

void HomeChildHeaderView::qzAdScrollViewSelectIndex(int index) {
    if (index < 0 || index >= m_adDataArray.size())
        return;
    selectedIndexWithData(m_adDataArray.at(index).toObject());
}

void HomeChildHeaderView::selectedIndexWithData(const QJsonObject& item) {
    VazAvaVud::defaultObj().selectedIndexWithData(item);
}
