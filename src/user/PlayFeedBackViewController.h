// PlayFeedBackViewController: "用户反馈": a report to the backend: one type from the backend's
// list, a description of up to 150 UTF-16 units, an optional contact and an optional photo (sent
// first; its address goes with the report). Opened from the "我的" tab, or from the play screen
// with the title id and play URL of the video watched. "我的反馈" opens the earlier reports.
#pragma once

#include "app/QRXBaseViewController.h"
#include "kit/ui/ImagePickerController.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/TextField.h"
#include "kit/ui/TextView.h"

#include <QJsonArray>

#include <memory>
#include <vector>

namespace kit::ui {
class Button;
class Label;
} // namespace kit::ui

class PlayFeedBackViewController : public QRXBaseViewController,
                                   public kit::ui::ImagePickerControllerDelegate,
                                   private kit::ui::TextViewDelegate,
                                   private kit::ui::TextFieldDelegate,
                                   private kit::ui::ScrollViewDelegate {
public:
    static constexpr int kMaxLength = 150;

    ~PlayFeedBackViewController() override;
    QString className() const override { return QStringLiteral("PlayFeedBackViewController"); }
    void viewDidLoad() override;
    // The play screen sets both before the form loads; routes may set them too.
    bool setRoutedValue(const QString& field, const QJsonValue& value) override;

    QString mediaid() const { return m_mediaid; }
    void setMediaid(const QString& id) { m_mediaid = id; }
    QString playUrl() const { return m_playUrl; }
    void setPlayUrl(const QString& url) { m_playUrl = url; }

    void getNetData();
    void initData();
    void typeBtnClick(kit::ui::Button& button);
    static void btnSelected(kit::ui::Button& button);
    void uploadBtnClick();
    void openPhotos();
    void deletePhotoBtnClick();
    void sureBtnClick();
    void rightBtnClick(kit::ui::Button&) override;
    void keyboardWillChangeFrame();
    // The text cut to `limit` UTF-16 units, one less where the cut would split a surrogate pair.
    static QString cutToLength(const QString& text, int limit);

    const QJsonArray& dataArray() const { return m_dataArray; }
    const std::vector<std::shared_ptr<kit::ui::Button>>& btns() const { return m_btns; }
    kit::ui::View& feedTypeSubview() { return *m_feedTypeSubview; }
    double topSubviewHeight() const { return m_topSubviewHeight; }
    kit::ui::View& textViewSubView() { return *m_textViewSubView; }
    kit::ui::TextView& inputTextView() { return *m_inputTextView; }
    kit::ui::Label& strNumLabel() { return *m_strNumLabel; }
    kit::ui::Button& uploadBtn() { return *m_uploadBtn; }
    kit::ui::Button& deletePhotoBtn() { return *m_deletePhotoBtn; }
    kit::ui::View& telTextFiledSubview() { return *m_telTextFiledSubview; }
    kit::ui::TextField& telTextField() { return *m_telTextField; }
    kit::ui::Label& telTipLabel() { return *m_telTipLabel; }
    kit::ui::Button& sureBtn() { return *m_sureBtn; }
    kit::ui::ScrollView& scrollView() { return *m_scrollView; }
    kit::ui::ImagePickerController* imagePickVc() const { return m_imagePickVc.get(); }
    QString imagePath() const { return m_imagePath; }
    QString imageURL() const { return m_imageURL; }
    QString feedTypeID() const { return m_feedTypeID; }
    QString feedContentStr() const { return m_feedContentStr; }

    // ImagePickerControllerDelegate
    void didFinishPickingMediaWithInfo(kit::ui::ImagePickerController& picker,
                                       const kit::ui::ImagePickerInfo& info) override;

private:
    void buildForm();
    void layoutForm();
    void uploadImage();
    void uploadFeedBackInfo();

    // TextViewDelegate
    void textViewDidBeginEditing(kit::ui::TextView&) override;
    bool shouldChangeTextInRange(kit::ui::TextView&, int, int, const QString& text) override;
    void textViewDidChange(kit::ui::TextView&) override;
    // TextFieldDelegate
    bool textFieldShouldReturn(kit::ui::TextField&) override;
    // ScrollViewDelegate
    void scrollViewWillBeginDragging(kit::ui::ScrollView&) override;

    kit::Observations m_observations{this};
    QString m_mediaid;
    QString m_playUrl;
    QJsonArray m_dataArray;
    std::vector<std::shared_ptr<kit::ui::Button>> m_btns;
    std::shared_ptr<kit::ui::ScrollView> m_scrollView;
    std::shared_ptr<kit::ui::Label> m_typeHeading;
    std::shared_ptr<kit::ui::View> m_feedTypeSubview;
    double m_topSubviewHeight = 36;
    std::shared_ptr<kit::ui::Label> m_textHeading;
    std::shared_ptr<kit::ui::View> m_textViewSubView;
    std::shared_ptr<kit::ui::TextView> m_inputTextView;
    std::shared_ptr<kit::ui::Label> m_strNumLabel;
    std::shared_ptr<kit::ui::Label> m_strMaxLabel;
    std::shared_ptr<kit::ui::Label> m_photoHeading;
    std::shared_ptr<kit::ui::Button> m_uploadBtn;
    std::shared_ptr<kit::ui::Button> m_deletePhotoBtn;
    std::shared_ptr<kit::ui::Label> m_telHeading;
    std::shared_ptr<kit::ui::View> m_telTextFiledSubview;
    std::shared_ptr<kit::ui::TextField> m_telTextField;
    std::shared_ptr<kit::ui::Label> m_telTipLabel;
    std::shared_ptr<kit::ui::Button> m_sureBtn;
    std::shared_ptr<kit::ui::ImagePickerController> m_imagePickVc;
    QString m_imagePath;
    QString m_imageURL;
    QString m_feedTypeID;
    QString m_feedContentStr;
};
