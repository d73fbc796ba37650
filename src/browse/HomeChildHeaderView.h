// HomeChildHeaderView: the head of a home category page (every column but the special one): the
// banner carousel and, under it, the notice strip with the one-line notice ticker. Taps on a
// banner or a notice route that item through the application's router.
#pragma once

#include "kit/ui/View.h"

#include <QJsonArray>
#include <QStringList>

#include <functional>
#include <memory>

namespace kit::ui {
class BannerCarousel;
class ViewController;
} // namespace kit::ui
class QZAdScrollView;

class HomeChildHeaderView : public kit::ui::View {
public:
    // W / 375 × 187 on a screen W points wide.
    static double bannerHeight();
    static constexpr double kNoticeHeight = 45;

    explicit HomeChildHeaderView(const QRectF& frame);
    ~HomeChildHeaderView() override;

    QJsonArray bannerArray() const { return m_bannerArray; }
    void setBannerArray(const QJsonArray& banners);
    QJsonArray adDataArray() const { return m_adDataArray; }
    void setAdDataArray(const QJsonArray& notices);
    void setCurVc(std::weak_ptr<kit::ui::ViewController> vc) { m_curVc = std::move(vc); }

    // The picture addresses and titles derived from the banners.
    QStringList imagesURLStrings() const { return m_urls; }
    QStringList titles() const { return m_titles; }

    // A banner (index into bannerArray) and a notice (index into adDataArray) were tapped;
    // an index outside the current list does nothing.
    void bannerDidSelectIndex(int index);
    void qzAdScrollViewSelectIndex(int index);
    // Hands one item to the application's router.
    void selectedIndexWithData(const QJsonObject& item);

    kit::ui::BannerCarousel& banner();
    kit::ui::View& adView();
    QZAdScrollView& adScrollView();

private:
    class TickerTaps;
    QJsonArray m_bannerArray;
    QJsonArray m_adDataArray;
    QStringList m_urls;
    QStringList m_titles;
    std::weak_ptr<kit::ui::ViewController> m_curVc;
    std::shared_ptr<kit::ui::BannerCarousel> m_banner;
    std::shared_ptr<kit::ui::View> m_adView;
    std::shared_ptr<QZAdScrollView> m_ticker;
    std::shared_ptr<TickerTaps> m_tickerTaps;
};
