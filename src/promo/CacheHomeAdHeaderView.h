// CacheHomeAdHeaderView: the downloads home screen's header advertising: a rounded picture banner
// (59 points high, 12 from the top and sides) on white with a grey placeholder. Once the picture
// has loaded it becomes tappable (a tap routes the whole record) and gets its close button, which
// tells the owner.
#pragma once

#include "kit/ui/View.h"

#include <QJsonObject>

#include <memory>

namespace kit::ui {
class Button;
class ImageView;
} // namespace kit::ui

class CacheHomeAdHeaderDeleagte {
public:
    virtual ~CacheHomeAdHeaderDeleagte() = default;
    virtual void cacheHomeAdHeaderCloseBtnClick() {}
    virtual void cacheHomeAdHeaderAdClick() {} // declared for owners; never sent
};

class CacheHomeAdHeaderView : public kit::ui::View {
public:
    explicit CacheHomeAdHeaderView(const QRectF& frame);

    QJsonObject dataDic() const { return m_dataDic; }
    // Keeps the record and loads its "cache_pic".
    void setDataDic(const QJsonObject& record);
    void setDelegate(std::weak_ptr<CacheHomeAdHeaderDeleagte> delegate) {
        m_delegate = std::move(delegate);
    }

    kit::ui::ImageView& adImageView() { return *m_adImageView; }
    // nullptr until the picture has loaded.
    kit::ui::Button* closeButton() const { return m_closeBtn.get(); }

    void adClick();
    void closeBtnClick();

private:
    void imageLoadSeccess();

    QJsonObject m_dataDic;
    std::shared_ptr<kit::ui::ImageView> m_adImageView;
    std::shared_ptr<kit::ui::Button> m_closeBtn;
    std::weak_ptr<CacheHomeAdHeaderDeleagte> m_delegate;
};
