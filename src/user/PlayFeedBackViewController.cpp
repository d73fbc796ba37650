// The feedback form.
#include "user/PlayFeedBackViewController.h"

#include "app/ScreenFactory.h"
#include "kit/core/DispatchQueue.h"
#include "kit/core/Timer.h"
#include "kit/services/PhotoLibrary.h"
#include "kit/ui/Animator.h"
#include "kit/ui/Button.h"
#include "kit/ui/Fonts.h"
#include "kit/ui/Keyboard.h"
#include "kit/ui/Label.h"
#include "kit/ui/Resources.h"
#include "kit/ui/Screen.h"
#include "model/ReplyValue.h"
#include "net/QZRequestManager.h"
#include "net/RequestContext.h"
#include "store/LocalDBManager.h"
#include "util/Tools.h"
#include "util/UIColor.h"

using namespace kit::ui;
namespace RV = model::ReplyValue;

namespace {
// Builds a feedback form in code and sends what the user enters to the server. viewDidLoad creates
// the views, then asks for the list of types; when the reply arrives, initData turns it into
// buttons and layoutForm places everything again for the new height. Taps and edits are kept in
// members such as m_feedTypeID, m_feedContentStr and m_imagePath, which sureBtnClick checks before
// it starts sending. With a photo chosen, uploadImage runs first and continues into
// uploadFeedBackInfo; without one the report goes out directly. Network callbacks hold the
// controller weakly, so a late reply does not touch a page that is gone.
constexpr double kPad = 12;
// The button for entry i of m_dataArray gets the tag 923 + i, so the third one has 925.
// typeBtnClick matches by caption and does not read the tag.
constexpr int kFirstTypeTag = 923;

// Shared by the measuring label and the real buttons in initData. If the two used different fonts,
// the measured widths would no longer fit the captions.
QFont typeFont() {
    return Fonts::named(QStringLiteral("PingFangSC-Medium"), 15);
}

std::shared_ptr<Label> heading(const QString& text) {
    auto label = View::make<Label>();
    label->setFont(Fonts::named(QStringLiteral("PingFangSC-Semibold"), 15));
    label->setTextColor(UIColor::hexString("333333"));
    label->setText(text);
    return label;
}
} // namespace

// The three views hold this controller as a plain delegate pointer and are shared objects that
// something else may keep alive longer, so the pointers are cleared here. The null checks cover a
// controller destroyed before viewDidLoad built the form.
PlayFeedBackViewController::~PlayFeedBackViewController() {
    if (m_inputTextView)
        m_inputTextView->setDelegate(nullptr);
    if (m_telTextField)
        m_telTextField->setDelegate(nullptr);
    if (m_scrollView)
        m_scrollView->setDelegate(nullptr);
}

// Only stores the value and touches no view, so it can be called before the form is built. Returns
// true for the two fields handled here and leaves other names to the base class.
bool PlayFeedBackViewController::setRoutedValue(const QString& field, const QJsonValue& value) {
    if (field == QLatin1String("mediaid")) {
        m_mediaid = RV::rawText(value);
        return true;
    }
    if (field == QLatin1String("playUrl")) {
        m_playUrl = RV::rawText(value);
        return true;
    }
    return QRXBaseViewController::setRoutedValue(field, value);
}

void PlayFeedBackViewController::viewDidLoad() {
    QRXBaseViewController::viewDidLoad();
    setQztitle(QStringLiteral("用户反馈"));
    // Has to come before the styling below, which dereferences the views that buildForm creates.
    buildForm();

    Button& right = rightBtn();
    right.setHidden(false);
    right.setTitle(QStringLiteral("我的反馈"));
    right.setTitleColor(UIColor::hexString("ffad43"));
    right.setFont(Fonts::named(QStringLiteral("PingFangSC-Medium"), 14));
    right.setContentHorizontalAlignment(Button::HorizontalAlignment::Right);
    // Keeps the bar's own y and height and only sets the width and the right margin: on a screen
    // 375 wide, x is 375 - 12 - 70 = 293.
    const QRectF f = right.frame();
    right.setFrame(QRectF(Screen::mainBounds().width() - 12 - 70, f.y(), 70, f.height()));

    view()->setBackgroundColor(UIColor::hexString("ffffff"));
    m_inputTextView->setTextColor(UIColor::hexString("aaaaaa"));
    m_inputTextView->setBackgroundColor(UIColor::hexString("f2f2f2"));
    m_textViewSubView->setBackgroundColor(UIColor::hexString("f2f2f2"));
    m_textViewSubView->setCornerRadius(6);
    m_textViewSubView->setClipsToBounds(true);
    m_telTextFiledSubview->setBackgroundColor(UIColor::hexString("f2f2f2"));
    m_telTextFiledSubview->setCornerRadius(6);
    m_telTextField->setTextColor(UIColor::hexString("666666"));
    m_sureBtn->setBackgroundColor(UIColor::hexString("ffad43"));
    m_sureBtn->setCornerRadius(21);
    m_strNumLabel->setTextColor(UIColor::hexString("ffad43"));
    m_telTipLabel->setTextColor(UIColor::hexString("ffad43"));

    // Registered after buildForm because the handler uses m_inputTextView and
    // m_telTextFiledSubview. The request comes last for the same reason: initData works on the
    // finished form.
    m_observations.observe(Keyboard::kWillChangeFrame, [this] { keyboardWillChangeFrame(); });
    getNetData();
}

// Creates the views and their handlers with no frames except the scroll view's; layoutForm at the
// end gives the positions. That split lets initData lay out the form again without creating
// anything twice. The controller becomes the delegate of the scroll view, the text view and the
// text field, which the destructor undoes.
void PlayFeedBackViewController::buildForm() {
    const double bar = Screen::navigationBarHeight();
    const QRectF screen = Screen::mainBounds();
    m_scrollView = View::make<ScrollView>(QRectF(0, bar, screen.width(), screen.height() - bar));
    m_scrollView->setAlwaysBounceVertical(true);
    m_scrollView->setDelegate(this);
    view()->addSubview(m_scrollView);

    m_typeHeading = heading(QStringLiteral("反馈类型"));
    m_scrollView->addSubview(m_typeHeading);
    m_feedTypeSubview = View::make<View>();
    m_scrollView->addSubview(m_feedTypeSubview);

    m_textHeading = heading(QStringLiteral("问题描述"));
    m_scrollView->addSubview(m_textHeading);
    m_textViewSubView = View::make<View>();
    m_scrollView->addSubview(m_textViewSubView);
    m_inputTextView = View::make<TextView>();
    m_inputTextView->setFont(Fonts::named(QStringLiteral("PingFangSC-Regular"), 14));
    m_inputTextView->setDelegate(this);
    m_textViewSubView->addSubview(m_inputTextView);
    m_strNumLabel = View::make<Label>();
    m_strNumLabel->setFont(Fonts::named(QStringLiteral("PingFangSC-Regular"), 12));
    m_strNumLabel->setTextAlignment(Qt::AlignRight);
    m_strNumLabel->setText(QStringLiteral("0"));
    m_textViewSubView->addSubview(m_strNumLabel);
    m_strMaxLabel = View::make<Label>();
    m_strMaxLabel->setFont(Fonts::named(QStringLiteral("PingFangSC-Regular"), 12));
    m_strMaxLabel->setTextColor(UIColor::hexString("aaaaaa"));
    // Built from kMaxLength, so the label reads "/150" and follows the constant if the limit
    // changes.
    m_strMaxLabel->setText(QStringLiteral("/%1").arg(kMaxLength));
    m_textViewSubView->addSubview(m_strMaxLabel);

    m_photoHeading = heading(QStringLiteral("上传图片（选填）"));
    m_scrollView->addSubview(m_photoHeading);
    m_uploadBtn = View::make<Button>();
    m_uploadBtn->setImage(Resources::image(QStringLiteral("pic_upload")));
    m_uploadBtn->addTarget(ControlEvent::TouchUpInside, [this](Control&) { uploadBtnClick(); });
    m_scrollView->addSubview(m_uploadBtn);
    m_deletePhotoBtn = View::make<Button>();
    m_deletePhotoBtn->setImage(Resources::image(QStringLiteral("ic_delete_photo")));
    m_deletePhotoBtn->setHidden(true);
    m_deletePhotoBtn->addTarget(ControlEvent::TouchUpInside,
                                [this](Control&) { deletePhotoBtnClick(); });
    // Added after the upload button because the two overlap at the photo's corner and the later
    // sibling lies on top, where it receives the tap.
    m_scrollView->addSubview(m_deletePhotoBtn);

    m_telHeading = heading(QStringLiteral("联系方式"));
    m_scrollView->addSubview(m_telHeading);
    m_telTipLabel = View::make<Label>();
    m_telTipLabel->setFont(Fonts::named(QStringLiteral("PingFangSC-Regular"), 12));
    m_telTipLabel->setText(QStringLiteral("方便我们及时联系您"));
    m_scrollView->addSubview(m_telTipLabel);
    m_telTextFiledSubview = View::make<View>();
    m_scrollView->addSubview(m_telTextFiledSubview);
    m_telTextField = View::make<TextField>();
    m_telTextField->setFont(Fonts::named(QStringLiteral("PingFangSC-Regular"), 14));
    m_telTextField->setDelegate(this);
    m_telTextFiledSubview->addSubview(m_telTextField);

    m_sureBtn = View::make<Button>();
    m_sureBtn->setTitle(QStringLiteral("提交"));
    m_sureBtn->setTitleColor(Qt::white);
    m_sureBtn->setFont(Fonts::named(QStringLiteral("PingFangSC-Medium"), 16));
    m_sureBtn->addTarget(ControlEvent::TouchUpInside, [this](Control&) { sureBtnClick(); });
    m_scrollView->addSubview(m_sureBtn);
    layoutForm();
}

// Walks down the form with a running y, so a change in one height moves everything below it. It
// can be called repeatedly; the only input that varies between calls on the same screen is
// m_topSubviewHeight. With the starting height of 36 the type area ends at 16 + 21 + 36 = 73 and
// the content height comes to 604; one row of types makes the area 63 high and the content 631.
void PlayFeedBackViewController::layoutForm() {
    const double w = Screen::mainBounds().width();
    double y = 16;
    m_typeHeading->setFrame(QRectF(kPad, y, w - 2 * kPad, 21));
    y += 21;
    m_feedTypeSubview->setFrame(QRectF(kPad, y, w - 2 * kPad, m_topSubviewHeight));
    y += m_topSubviewHeight;
    m_textHeading->setFrame(QRectF(kPad, y, w - 2 * kPad, 21));
    // The heading's 21 points plus a gap of 10, as at the other headings that are followed by a
    // step of 31.
    y += 31;
    m_textViewSubView->setFrame(QRectF(kPad, y, w - 2 * kPad, 150));
    // Frames inside the box are relative to the box. The text ends at 6 + 114 = 120 and the
    // counter starts at 150 - 26 = 124, so typed text does not run under it.
    m_inputTextView->setFrame(QRectF(6, 6, w - 2 * kPad - 12, 150 - 36));
    m_strMaxLabel->setFrame(QRectF(w - 2 * kPad - 10 - 32, 150 - 26, 32, 18));
    // Ends exactly where the maximum begins. As the count is right-aligned, the two labels read as
    // one, for example 37/150.
    m_strNumLabel->setFrame(QRectF(w - 2 * kPad - 10 - 32 - 40, 150 - 26, 40, 18));
    y += 150 + 20;
    m_photoHeading->setFrame(QRectF(kPad, y, w - 2 * kPad, 21));
    y += 31;
    // The chosen photo shows at the 100 points it is saved at.
    m_uploadBtn->setFrame(QRectF(kPad, y, 100, 100));
    // Sits across the photo's top right corner: the photo spans x 12 to 112, this button 100 to
    // 120, and it starts 8 points above the photo.
    m_deletePhotoBtn->setFrame(QRectF(kPad + 100 - 12, y - 8, 20, 20));
    y += 100 + 20;
    m_telHeading->setFrame(QRectF(kPad, y, 70, 21));
    m_telTipLabel->setFrame(QRectF(kPad + 70, y + 2, w - 2 * kPad - 70, 18));
    y += 31;
    m_telTextFiledSubview->setFrame(QRectF(kPad, y, w - 2 * kPad, 36));
    m_telTextField->setFrame(QRectF(8, 0, w - 2 * kPad - 16, 36));
    y += 36 + 40;
    m_sureBtn->setFrame(QRectF(kPad + 20, y, w - 2 * kPad - 40, 42));
    y += 42 + 30;
    // y now includes the 30 points below the submit button, so the form can scroll until the
    // button stands clear of the bottom edge.
    m_scrollView->setContentSize(QSizeF(w, y));
}

// Asks for the feedback types and fills the form from the reply. If the request fails or the reply
// is not a success, no buttons appear, m_feedTypeID stays empty and sureBtnClick keeps asking for
// a type.
void PlayFeedBackViewController::getNetData() {
    std::weak_ptr<ViewController> weak = weak_from_this();
    QZRequestManager::manger().getFeedBacTypeSuccess(
        [weak](const QJsonObject& reply) {
            auto self = std::static_pointer_cast<PlayFeedBackViewController>(weak.lock());
            if (!self || !RV::isSuccess(reply))
                return;
            // Stored before initData, which reads the member and takes no argument. typeBtnClick
            // later searches the same array for the id.
            self->m_dataArray = reply.value(QStringLiteral("data")).toArray();
            self->initData();
        },
        [](const kit::HttpError&) {});
}

// Rebuilds the type buttons from m_dataArray, flowing them left to right and starting a new row
// when one does not fit. Afterwards it stores the height used and lays out the whole form again.
// Needs buildForm to have run.
void PlayFeedBackViewController::initData() {
    m_telTextField->setPlaceholder(QStringLiteral(" 微信、手机号、QQ（选填）"));
    // Buttons of an earlier call are still held by their parent view, so clearing the vector alone
    // would leave them on screen under the new ones.
    for (const auto& b : m_btns)
        b->removeFromSuperview();
    m_btns.clear();
    const double screenWidth = Screen::mainBounds().width();
    double x = 0;
    double y = 0;
    Label probe;
    probe.setFont(typeFont());
    for (int i = 0; i < m_dataArray.size(); ++i) {
        const QString caption =
            RV::rawText(m_dataArray.at(i).toObject(), QStringLiteral("tag_name"));
        probe.setText(caption);
        // The huge width keeps the caption on one line, so the result is its natural width; 24
        // points are added as room around the text.
        const double width = probe.sizeThatFits(QSizeF(1e6, 27)).width() + 24;
        // The container is screenWidth - 24 wide, because layoutForm leaves kPad on both sides. On
        // a 375 screen the limit is 351: with x at 280, a button 80 wide would reach 360 and moves
        // to the next row. A row step of 37 is the button's 27 plus a gap of 10.
        if (!(x + width < screenWidth - 24)) {
            y += 37;
            x = 0;
        }
        auto button = View::make<Button>(QRectF(x, y + 18, width, 27));
        x = x + width + 15;
        button->setFont(typeFont());
        button->setCornerRadius(13.5);
        button->setClipsToBounds(true);
        button->setBorderWidth(1);
        button->setBorderColor(UIColor::hexString("aaaaaa"));
        button->setTag(kFirstTypeTag + i);
        button->setTitle(caption);
        button->setTitleColor(UIColor::hexString("666666"), ControlState::Normal);
        button->setTitleColor(UIColor::hexString("ffffff"), ControlState::Selected);
        // The cast holds because this handler is only attached to a Button.
        button->addTarget(ControlEvent::TouchUpInside,
                          [this](Control& c) { typeBtnClick(static_cast<Button&>(c)); });
        // A new button is not selected, so this gives it the white fill and grey border that
        // typeBtnClick restores later.
        btnSelected(*button);
        m_feedTypeSubview->addSubview(button);
        m_btns.push_back(button);
    }
    // y is the top of the last row. Each button starts 18 below it and is 27 high, with 18 left
    // underneath: one row gives 63, two rows give 37 + 63 = 100. An empty list keeps the starting
    // height of 36.
    m_topSubviewHeight = m_dataArray.isEmpty() ? 36 : y + 27 + 18 + 18;
    m_inputTextView->setPlaceholder(QStringLiteral("请描述您遇到的问题"));
    m_inputTextView->setPlaceholderColor(UIColor::hexString("aaaaaa"));
    // Moves everything below the type area to fit the new m_topSubviewHeight.
    layoutForm();
}

// Makes the types a single choice and remembers the id to send. The entry is found by comparing
// its name with the button's title; the first match counts, and with no match the earlier id
// stays.
void PlayFeedBackViewController::typeBtnClick(Button& button) {
    for (const QJsonValue& v : m_dataArray) {
        const QJsonObject entry = v.toObject();
        if (RV::rawText(entry, QStringLiteral("tag_name")) == button.title()) {
            m_feedTypeID = RV::rawText(entry, QStringLiteral("id"));
            break;
        }
    }
    // Clears all buttons first and selects the tapped one afterwards, so tapping the current
    // choice again leaves it selected.
    for (const auto& b : m_btns) {
        b->setSelected(false);
        btnSelected(*b);
    }
    button.setSelected(true);
    btnSelected(button);
}

// Sets fill and border from the selected state. setSelected itself only switches the title colour
// registered per state, so this must be called after every change of selection, or the white
// selected caption would stand on a white button.
void PlayFeedBackViewController::btnSelected(Button& button) {
    button.setBorderWidth(1);
    const QColor colour =
        button.isSelected() ? UIColor::hexString("ffad43") : UIColor::hexString("aaaaaa");
    button.setBorderColor(colour);
    button.setBackgroundColor(button.isSelected() ? UIColor::hexString("ffad43")
                                                  : UIColor::hexString("ffffff"));
}

QString PlayFeedBackViewController::cutToLength(const QString& text, int limit) {
    if (text.size() <= limit)
        return text;
    int cut = limit;
    // A high surrogate as the last kept unit would lose its partner. With a limit of 150 and an
    // emoji at units 149 and 150, the result has 149 units. The check on cut keeps a limit of 0
    // from reading index -1.
    if (cut > 0 && text.at(cut - 1).isHighSurrogate())
        --cut;
    return text.left(cut);
}

// Puts the page back at the top when the description gets the focus. keyboardWillChangeFrame
// ignores this field, so a page raised for the contact field would otherwise stay raised.
void PlayFeedBackViewController::textViewDidBeginEditing(TextView&) {
    const QRectF screen = Screen::mainBounds();
    Animator::animate(
        0.5, [this, screen] { view()->setFrame(QRectF(0, 0, screen.width(), screen.height())); });
}

// A typed line break ends editing instead of going into the text.
bool PlayFeedBackViewController::shouldChangeTextInRange(TextView& textView, int, int,
                                                         const QString& text) {
    // Compares the whole inserted text, so only a single typed break ends editing; a pasted
    // passage with breaks inside it is let through.
    if (text == QLatin1String("\n")) {
        textView.resignFirstResponder();
        return false;
    }
    return true;
}

// Keeps m_feedContentStr and the counter in step with the view. Length is counted in UTF-16 units,
// so an emoji outside the basic plane counts as two.
void PlayFeedBackViewController::textViewDidChange(TextView& textView) {
    QString text = textView.text();
    if (text.size() > kMaxLength) {
        Tools::showToast(QStringLiteral("只能输入150字"));
        // The cut text is written back to the view, so what the user sees, the counter and the
        // text to be sent agree.
        text = cutToLength(text, kMaxLength);
        textView.setText(text);
    }
    m_feedContentStr = text;
    m_strNumLabel->setText(QString::number(text.size()));
}

bool PlayFeedBackViewController::textFieldShouldReturn(TextField& field) {
    field.resignFirstResponder();
    return true;
}

// Dragging the form closes the keyboard, whichever field was being edited.
void PlayFeedBackViewController::scrollViewWillBeginDragging(ScrollView&) {
    Keyboard::endEditing();
}

// Only the contact field moves the form: the description sits high enough already.
void PlayFeedBackViewController::keyboardWillChangeFrame() {
    if (Keyboard::firstResponder() == m_inputTextView.get() || !isViewLoaded())
        return;
    const Keyboard::FrameChange change = Keyboard::frameChange();
    const QRectF screen = Screen::mainBounds();
    View* root = view();
    std::function<void()> move;
    // An end frame at or below the screen's bottom edge means the keyboard is leaving, so the page
    // returns to its normal place.
    if (change.endFrame.y() >= screen.height()) {
        move = [root, screen] { root->setFrame(QRectF(0, 0, screen.width(), screen.height())); };
    } else {
        // Measured in the root view's own coordinates, so the result does not change when the root
        // has already been raised, and repeated keyboard changes do not add up.
        const double areaTop =
            m_telTextFiledSubview->convertRectTo(m_telTextFiledSubview->bounds(), root).y();
        // The space left for a keyboard below the contact field, with the field's own area and the
        // bar's height taken off. On a screen 812 high with the field at 500 and a bar of 88 it is
        // 812 - 500 - 74 - 88 = 150.
        const double room = screen.height() - areaTop - 74 - Screen::navigationBarHeight();
        const double keyboard = change.endFrame.height();
        // The keyboard fits below the field, so the page stays where it is.
        if (keyboard <= room)
            return;
        move = [root, screen, room, keyboard] {
            // Raises the page by just the missing part: with room for 150 and a keyboard of 336, y
            // becomes -186.
            root->setFrame(QRectF(0, room - keyboard, screen.width(), screen.height()));
        };
    }
    // Uses the keyboard's own duration and curve, so page and keyboard move together.
    Animator::animate(change.duration, 0, change.curve, move);
}

void PlayFeedBackViewController::uploadBtnClick() {
    openPhotos();
}

void PlayFeedBackViewController::openPhotos() {
    const kit::PhotoAuthorization status = kit::PhotoLibrary::shared().authorizationStatus();
    if (status == kit::PhotoAuthorization::Restricted || status == kit::PhotoAuthorization::Denied)
        Tools::checkPHAuthorizationStatus();
    // The picker is created on the first use and kept for later ones, so its settings and delegate
    // are set once.
    if (!m_imagePickVc) {
        m_imagePickVc = std::make_shared<ImagePickerController>();
        m_imagePickVc->setSourceType(ImagePickerSourceType::PhotoLibrary);
        m_imagePickVc->setModalTransitionStyle(ModalTransitionStyle::CrossDissolve);
        m_imagePickVc->setAllowsEditing(true);
        m_imagePickVc->setDelegate(this);
    }
    presentViewController(m_imagePickVc, true);
}

// Takes over the chosen picture as a small local copy; nothing is sent until the form is
// submitted. Media of another type only closes the picker.
void PlayFeedBackViewController::didFinishPickingMediaWithInfo(ImagePickerController& picker,
                                                               const ImagePickerInfo& info) {
    if (info.mediaType == QLatin1String("public.image")) {
        // Editing is allowed in the picker, so a cropped version may exist and is preferred; the
        // original is used when there is none.
        const QImage picked = info.editedImage.isNull() ? info.originalImage : info.editedImage;
        const QImage scaled = Tools::scaleToSize(picked, QSizeF(100, 100));
        const QString path = store::LocalDBManager::manager().saveChooseImage(scaled);
        // An empty path means nothing was stored. The form then keeps its earlier photo and path,
        // so the picture shown is the one that would be uploaded.
        if (!path.isEmpty()) {
            m_imagePath = path;
            m_uploadBtn->setImage(scaled);
            m_deletePhotoBtn->setHidden(false);
        }
    }
    picker.dismissViewControllerAnimated(true);
}

// The uploaded address goes with the photo, so a later submit without a photo sends none.
void PlayFeedBackViewController::deletePhotoBtnClick() {
    m_deletePhotoBtn->setHidden(true);
    m_imagePath.clear();
    m_imageURL.clear();
    m_uploadBtn->setImage(Resources::image(QStringLiteral("pic_upload")));
}

// Checks the type first and then the description, and stops at the first one missing with a toast.
// Photo and contact are optional and are not checked.
void PlayFeedBackViewController::sureBtnClick() {
    if (m_feedTypeID.isEmpty()) {
        Tools::showToast(QStringLiteral("请选择反馈类型"));
        return;
    }
    if (m_feedContentStr.isEmpty()) {
        Tools::showToast(QStringLiteral("请输入反馈详情"));
        return;
    }
    // Disabled before anything is sent, so a second tap cannot send a second report. From here on
    // each way out of the sending has to enable it again.
    m_sureBtn->setEnabled(false);
    if (!m_imagePath.isEmpty())
        uploadImage();
    else
        uploadFeedBackInfo();
}

// Every outcome of the upload gives the button back: a failed upload leaves the form as it was.
void PlayFeedBackViewController::uploadImage() {
    if (RequestContext::current().netType() == 0) {
        m_sureBtn->setEnabled(true);
        return;
    }
    std::weak_ptr<ViewController> weak = weak_from_this();
    QZRequestManager::manger().userUploadHeaderPicWithDataDic(
        QJsonObject{{"path", m_imagePath}},
        [weak](const QJsonObject& reply) {
            auto self = std::static_pointer_cast<PlayFeedBackViewController>(weak.lock());
            if (!self)
                return;
            if (!RV::isSuccess(reply)) {
                self->m_sureBtn->setEnabled(true);
                return;
            }
            // Must be stored before the next call, which sends m_imageURL as part of the report.
            // m_imagePath is kept, so another attempt uploads the photo again and replaces this
            // address.
            self->m_imageURL = RV::rawText(reply.value(QStringLiteral("data")).toObject(),
                                           QStringLiteral("url_pic"));
            self->uploadFeedBackInfo();
        },
        [weak](const kit::HttpError&) {
            if (auto self = std::static_pointer_cast<PlayFeedBackViewController>(weak.lock()))
                self->m_sureBtn->setEnabled(true);
        });
}

// Sends the report itself, either straight from sureBtnClick or after the photo's upload. The
// contact and the description are read at this moment, so edits made during the upload are
// included.
void PlayFeedBackViewController::uploadFeedBackInfo() {
    if (m_imageURL.isEmpty())
        m_imageURL = QString();
    m_sureBtn->setEnabled(false);
    std::weak_ptr<ViewController> weak = weak_from_this();
    QZRequestManager::manger().addFeedBackWithfeedId(
        m_feedTypeID, m_feedContentStr, m_imageURL, m_telTextField->text(), m_mediaid,
        m_playUrl.isEmpty() ? QString() : m_playUrl,
        [weak](const QJsonObject& reply) {
            auto self = std::static_pointer_cast<PlayFeedBackViewController>(weak.lock());
            if (RV::isSuccess(reply)) {
                // Stands outside the check on self, so the user still sees the confirmation after
                // leaving the page early.
                Tools::showToast(QStringLiteral("反馈成功！"));
                // Leaves the toast visible for half a second before going back. The weak pointer
                // is locked again then, since the page may have closed in the meantime.
                kit::OneShot::after(500, kit::mainQueue(), [weak] {
                    if (auto later =
                            std::static_pointer_cast<PlayFeedBackViewController>(weak.lock()))
                        later->leftBtnClick();
                });
            }
            if (self)
                self->m_sureBtn->setEnabled(true);
        },
        [weak](const kit::HttpError&) {
            if (auto self = std::static_pointer_cast<PlayFeedBackViewController>(weak.lock()))
                self->m_sureBtn->setEnabled(true);
        });
}

// Opens the earlier reports. If the factory gives no screen or there is no navigation controller,
// the tap does nothing.
void PlayFeedBackViewController::rightBtnClick(Button&) {
    auto history = ScreenFactory::make(QStringLiteral("FeedbackHistoryViewController"));
    if (!history)
        return;
    // Set before the push, because the bar's visibility is decided when the screen is pushed.
    history->setHidesBottomBarWhenPushed(true);
    if (NavigationController* nav = navigationController())
        nav->pushViewController(history, true);
}
