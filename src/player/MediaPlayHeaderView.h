// MediaPlayHeaderView: the block at the top of the play screen's list, under the player: the
// title's name, rating and region, the uploader, a row of action buttons (comments, feedback,
// favourite, download, share, details), a strip of episode chips with an all-episodes button, an
// optional advertising picture and an optional related-topics block. The owner configures it for
// each title (uploader, advertising, topics, then the title, which lays the header out) and
// again whenever another title is loaded into the same screen: every setter applies its whole
// state afresh, and a title configured without an advertising record shows an empty advertising
// area (no picture, no tap target).
//
// Heights: 269 with neither advertising nor topics, 336 with advertising, 419 with topics, 486
// with both; a one-episode title whose category is 1 drops the episode area (107 points).
//
// Taps go to the delegate; only the advertising picture routes through the application
// controller itself. The chips never show download mode: only the playing mark, which follows
// the playing episode (the strip scrolls so that the next episode shows at its right edge, and
// the mark comes 1 s later and whenever the user's scrolling rests).
//
// Threads: main thread only; the delayed steps run on the main queue on the kit clock. Make it
// with std::make_shared.
#pragma once

#include "browse/SearchSpecialRecommendView.h"
#include "kit/ui/CollectionView.h"
#include "model/CollectionModel.h"
#include "model/MediaModel.h"
#include "model/SpecialModel.h"

#include <QJsonObject>
#include <QString>

#include <memory>
#include <vector>

namespace kit {
class OneShot;
}
namespace kit::ui {
class Button;
class ImageView;
class Label;
class TapGestureRecognizer;
} // namespace kit::ui

class MediaPlayHeaderViewDelegate {
public:
    virtual ~MediaPlayHeaderViewDelegate() = default;
    virtual void mediaPlayHeaderViewAllMediaBtnClick() {}
    virtual void mediaPlayHeaderViewMediaDetailInfoBrnClick() {}
    virtual void mediaPlayHeaderViewSelectMediaListModel(const model::CollectionModelPtr& /*m*/,
                                                         qint64 /*curIndex*/) {}
    virtual void mediaPlayHeaderViewSpecailViewClick(const QJsonObject& /*data*/) {}
    virtual void mediaPlayHeaderViewCommentCountClick() {}
    virtual void mediaPlayHeaderViewFeedBackClick() {}
    virtual void mediaPlayHeaderViewShareBtnClick() {}
    virtual void mediaPlayHeaderViewCollecBtnClick(kit::ui::Button& /*button*/) {}
    virtual void mediaPlayHeaderViewDownBtnClick() {}
    virtual void mediaPlayHeaderViewUploderInfoBtnClick() {}
};

class MediaPlayHeaderView : public kit::ui::View,
                            private kit::ui::CollectionViewDataSource,
                            private kit::ui::CollectionViewDelegate,
                            private SpecialRecommendDelegate {
public:
    static constexpr double kBaseHeight = 269;
    static constexpr double kInfoHeight = 162; // the title, uploader and buttons, gap included
    static constexpr double kSelectionsHeight = 107;
    static constexpr double kAdHeight = 67;
    // The topics block is as tall as its strip needs (title bar and a row of cards), and the
    // area holding it one more, a grey line under it.
    static constexpr double kSpecialHeight = SearchSpecialRecommendView::kStripHeight;
    static constexpr double kBottomHeight = kSpecialHeight + 1;
    static constexpr QSizeF kCellSize{96, 54};

    // The frame given is replaced: the header is the screen's width and 269 high.
    explicit MediaPlayHeaderView(const QRectF& frame = {});
    ~MediaPlayHeaderView() override;

    // Not owned; the owner clears it before it goes away.
    MediaPlayHeaderViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(MediaPlayHeaderViewDelegate* delegate) { m_delegate = delegate; }

    model::MediaModelPtr model() const { return m_model; }
    // Lays the header out for the title (see the heights above).
    void setModel(model::MediaModelPtr model);
    const QJsonObject& adDic() const { return m_adDic; }
    // Shows the record's "ad_pic" picture in the advertising area.
    void setAdDic(const QJsonObject& adDic);
    const std::vector<model::SpecialModelPtr>& specialArray() const { return m_specialArray; }
    void setSpecialArray(std::vector<model::SpecialModelPtr> topics);
    quint64 commentCount() const { return m_commentCount; }
    void setCommentCount(quint64 count);
    QString curPlayTitle() const { return m_curPlayTitle; }
    void setCurPlayTitle(const QString& title);
    QString uploadTitle() const { return m_uploadTitle; }
    void setUploadTitle(const QString& name);
    QString uploadUserHeaderPath() const { return m_uploadUserHeaderPath; }
    void setUploadUserHeaderPath(const QString& url);

    const std::vector<model::CollectionModelPtr>& dataArray() const { return m_dataArray; }
    double headerHeight() const { return m_headerHeight; }
    double selectionsSubViewHeight() const { return m_selectionsHeight; }
    double adSubViewHeight() const { return m_adHeight; }
    double bottomSubviewHeight() const { return m_bottomHeight; }

    void signPlayCellTitle();
    void signPlayCell();
    // The advertising picture's tap: routes the stored record.
    void adClicked();

    // The button actions.
    void allMediaBtnClick();
    void mediaDetailInfoBtnClick();
    void commentBtnClick();
    void feedbackBtnClick();
    void collectBtnClick();
    void downloadBtnClick();
    void shareBtnClick();
    void uploderInfoBtnClick();

    kit::ui::Label& mediaTitleLabel() const { return *m_mediaTitleLabel; }
    kit::ui::Label& mediaGradeLabel() const { return *m_mediaGradeLabel; }
    kit::ui::Label& mediaTypeLabel() const { return *m_mediaTypeLabel; }
    kit::ui::Button& commentBtn() const { return *m_commentBtn; }
    kit::ui::Button& feedbackBtn() const { return *m_feedbackBtn; }
    kit::ui::Button& allSectionsBtn() const { return *m_allSectionsBtn; }
    kit::ui::Button& detailBtn() const { return *m_detailBtn; }
    kit::ui::Button& collectBtn() const { return *m_collectBtn; }
    kit::ui::Button& downloadBtn() const { return *m_downloadBtn; }
    kit::ui::Button& shareBtn() const { return *m_shareBtn; }
    kit::ui::Button& mediaUploaderHeader() const { return *m_mediaUploaderHeader; }
    kit::ui::Button& mediaUploadertitle() const { return *m_mediaUploadertitle; }
    kit::ui::View& adSubView() const { return *m_adSubView; }
    // The advertising picture, once a record was set.
    kit::ui::ImageView* adImageView() const { return m_adImageView.get(); }
    kit::ui::View& selectionsSubView() const { return *m_selectionsSubView; }
    kit::ui::View& selectionsView() const { return *m_selectionsView; }
    kit::ui::View& bottomSubview() const { return *m_bottomSubview; }
    kit::ui::View& specialSubview() const { return *m_specialSubview; }
    kit::ui::CollectionView& collectionView() const { return *m_collectionView; }
    // The topics block, once topics were set.
    SearchSpecialRecommendView* bottomSpecialView() const { return m_bottomSpecialView.get(); }

    void layoutSubviews() override;

private:
    int numberOfItemsInSection(kit::ui::CollectionView&, int) override;
    std::shared_ptr<kit::ui::CollectionViewCell>
    cellForItemAtIndexPath(kit::ui::CollectionView& view, kit::ui::IndexPath ip) override;
    std::optional<QSizeF> sizeForItemAtIndexPath(kit::ui::CollectionView&,
                                                 kit::ui::IndexPath) override;
    void didSelectItemAtIndexPath(kit::ui::CollectionView& view, kit::ui::IndexPath ip) override;
    void scrollViewDidEndDecelerating(kit::ui::ScrollView&) override;
    void specialRecommendSeletedWithData(const QJsonObject& data) override;

    void buildInfo();
    void buildSelections();
    void clearAd();
    template <class Report> void report(Report&& send);
    void later(std::int64_t ms, std::function<void(MediaPlayHeaderView&)> step);

    MediaPlayHeaderViewDelegate* m_delegate = nullptr;
    model::MediaModelPtr m_model;
    QJsonObject m_adDic;
    bool m_adDicSinceModel = false; // a record was set since the last title
    std::vector<model::SpecialModelPtr> m_specialArray;
    quint64 m_commentCount = 0;
    QString m_curPlayTitle;
    QString m_uploadTitle;
    QString m_uploadUserHeaderPath;
    std::vector<model::CollectionModelPtr> m_dataArray;
    double m_headerHeight = kBaseHeight;
    double m_selectionsHeight = kSelectionsHeight;
    double m_adHeight = 0;
    double m_bottomHeight = 0;

    std::shared_ptr<kit::ui::View> m_infoView;
    std::shared_ptr<kit::ui::Label> m_mediaTitleLabel, m_mediaGradeLabel, m_mediaTypeLabel;
    std::shared_ptr<kit::ui::Label> m_mediaUploaderLeft, m_mediaUploaderRight;
    std::shared_ptr<kit::ui::Button> m_mediaUploaderHeader, m_mediaUploadertitle;
    std::shared_ptr<kit::ui::Button> m_commentBtn, m_feedbackBtn, m_detailBtn, m_collectBtn,
        m_downloadBtn, m_shareBtn;
    std::shared_ptr<kit::ui::View> m_selectionsSubView;
    std::shared_ptr<kit::ui::Label> m_selectionsTitle;
    std::shared_ptr<kit::ui::Button> m_allSectionsBtn;
    std::shared_ptr<kit::ui::View> m_selectionsView;
    std::shared_ptr<kit::ui::CollectionView> m_collectionView;
    std::shared_ptr<kit::ui::View> m_adSubView;
    std::shared_ptr<kit::ui::ImageView> m_adImageView;
    std::shared_ptr<kit::ui::TapGestureRecognizer> m_adTap;
    std::shared_ptr<kit::ui::View> m_bottomSubview;
    std::shared_ptr<kit::ui::View> m_specialSubview;
    std::shared_ptr<SearchSpecialRecommendView> m_bottomSpecialView;
    std::vector<std::shared_ptr<kit::OneShot>> m_timers;
};
