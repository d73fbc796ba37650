// MediaDetailInfoView: the details popup of the play screen, over the area under the player:
// the title's name, grade text, rating (accent colour, or "暂无" in grey when it reads 0),
// director, actors, region, update date, year and the whole synopsis in a scrolling area, with a
// close button that removes it. The owner keeps one and fills it again for each opening.
//
// The field named for the actors shows the director and the one named for the director the
// actors; the captions beside them say what they show.
//
// Threads: main thread only.
#pragma once

#include "kit/ui/View.h"
#include "model/MediaModel.h"

#include <memory>

namespace kit::ui {
class Button;
class Label;
class ScrollView;
class TopLeftLabel;
} // namespace kit::ui

class MediaDetailInfoView : public kit::ui::View {
public:
    static constexpr double kSynopsisFontSize = 13;
    static constexpr double kSynopsisHeightLimit = 1000;
    static constexpr double kLineBreakExtra = 15; // per "\r\n"
    static constexpr double kAreaExtra = 20;

    explicit MediaDetailInfoView(const QRectF& frame);

    model::MediaModelPtr model() const { return m_model; }
    void setModel(model::MediaModelPtr model);
    // The close button: removes the popup.
    void closeDetailInfoBtnClick();

    // The height a synopsis needs: its text in the system font 13 at the screen width less 24
    // (at most 1000), plus 15 for every "\r\n".
    static double getHeightWithStr(const QString& text);
    // The occurrences of `pattern` in `text`, without overlaps; 0 when either is empty.
    static int getStrCount(const QString& text, const QString& pattern);

    double deatilInfoHeight() const { return m_deatilInfoHeight; }
    kit::ui::ScrollView& bgScrollView() const { return *m_bgScrollView; }
    kit::ui::TopLeftLabel& detailInfoLabel() const { return *m_detailInfoLabel; }
    kit::ui::Label& mediaTitleLabel() const { return *m_mediaTitleLabel; }
    kit::ui::Label& mediaTypleLabel() const { return *m_mediaTypleLabel; }
    kit::ui::Label& dozoziGradeLabel() const { return *m_dozoziGradeLabel; }
    kit::ui::Label& mediaActorLabel() const { return *m_mediaActorLabel; }
    kit::ui::Label& MediaDirectorLabel() const { return *m_MediaDirectorLabel; }
    kit::ui::Label& mediaRegionLabel() const { return *m_mediaRegionLabel; }
    kit::ui::Label& mediaUpdateDateLabel() const { return *m_mediaUpdateDateLabel; }
    kit::ui::Label& mediaYearLabel() const { return *m_mediaYearLabel; }
    kit::ui::Button& closeBtn() const { return *m_closeBtn; }

    void layoutSubviews() override;

private:
    std::shared_ptr<kit::ui::Label> caption(const QString& text);

    model::MediaModelPtr m_model;
    double m_deatilInfoHeight = 0;
    std::shared_ptr<kit::ui::Label> m_mediaTitleLabel;
    std::shared_ptr<kit::ui::Button> m_closeBtn;
    std::shared_ptr<kit::ui::View> m_topLine;
    std::shared_ptr<kit::ui::ScrollView> m_bgScrollView;
    std::shared_ptr<kit::ui::Label> m_mediaTypleLabel, m_dozoziGradeLabel;
    std::shared_ptr<kit::ui::Label> m_mediaActorLabel, m_MediaDirectorLabel, m_mediaRegionLabel,
        m_mediaUpdateDateLabel, m_mediaYearLabel;
    std::shared_ptr<kit::ui::Label> m_directorCaption, m_actorCaption, m_regionCaption,
        m_updateCaption, m_yearCaption, m_synopsisCaption;
    std::shared_ptr<kit::ui::TopLeftLabel> m_detailInfoLabel;
};
