// The phone-binding screen.
#include "user/BindChangeTelDViewController.h"

#include "app/VazAvaVud.h"
#include "kit/core/DispatchQueue.h"
#include "kit/core/Timer.h"
#include "kit/ui/Animator.h"
#include "kit/ui/Button.h"
#include "kit/ui/Fonts.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Keyboard.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Resources.h"
#include "kit/ui/Screen.h"
#include "kit/ui/TapGestureRecognizer.h"
#include "model/ReplyValue.h"
#include "model/UserModel.h"
#include "net/QZRequestManager.h"
#include "util/TextFiledLeftView.h"
#include "util/Tools.h"
#include "util/UIColor.h"
#include "util/UIView.h"

using namespace kit::ui;

namespace {

// Lets the user enter an area, a phone number and a received code, then binds the number or
// replaces the one already bound. viewDidLoad builds and styles the form, and takes the mode from
// whether the user model has a number. The two titles below are more than display text:
// submitBtnClick compares the current title with them to choose the request. Area choices come
// back through the picker's delegate call, and replies reach the screen through weak references
// because it may be closed by then.
const char* const kBindTitle = "绑定手机";
const char* const kChangeTitle = "更换手机";
constexpr double kRowHeight = 40;
constexpr double kSide = 30;

// Sets no title colour; the callers or viewDidLoad do that afterwards.
std::shared_ptr<Button> textButton(const QString& title, const QRectF& frame) {
    auto button = std::make_shared<Button>(frame);
    button->setTitle(title);
    button->setFont(Fonts::named("PingFangSC-Regular", 14));
    return button;
}

// A field whose text starts clear of the rounded frame's corner.
std::shared_ptr<TextFiledLeftView> field(const QString& placeholder, const QRectF& frame) {
    auto f = std::make_shared<TextFiledLeftView>(frame);
    f->setPlaceholder(placeholder);
    f->setFont(Fonts::named("PingFangSC-Regular", 15));
    f->setLeftView(std::make_shared<View>(QRectF(0, 0, 5, kRowHeight)));
    f->setLeftViewMode(TextFieldViewMode::Always);
    return f;
}

} // namespace

BindChangeTelDViewController::BindChangeTelDViewController() = default;

BindChangeTelDViewController::~BindChangeTelDViewController() = default;

void BindChangeTelDViewController::viewDidLoad() {
    QRXBaseViewController::viewDidLoad();
    // Must be set before buildForm, whose last step, layoutForm, reads it.
    m_logoTopSpace = kLogoTopSpace;
    m_keyboard.observe(Keyboard::kWillChangeFrame, [this] { keyboardWillChangeFrame(); });
    // Creates all the controls styled below; before this call their pointers are null.
    buildForm();

    // Colours and frames.
    view()->setBackgroundColor(UIColor::hexString("333333"));
    m_chooseAreaBtn->setTitleColor(UIColor::hexString("ffad43"));
    m_getVercodeBtn->setTitleColor(UIColor::hexString("ffad43"));
    m_submitBtn->setBackgroundColor(UIColor::hexString("ffad43"));
    m_telLabel->setTextColor(UIColor::hexString("cccccc"));
    m_vercodeLabel->setTextColor(UIColor::hexString("cccccc"));
    m_areaLabel->setTextColor(UIColor::hexString("cccccc"));
    m_bindTelLabel->setTextColor(UIColor::hexString("ffad43"));
    // The cast gives every list element the type View*, without which the loop's list type could
    // not be deduced.
    for (View* v : {m_areaSubView.get(), m_verSubView.get(), m_telSubView.get(),
                    static_cast<View*>(m_submitBtn.get())})
        UIView::setCornerRadius(*v, 20);
    for (View* v : {m_areaSubView.get(), m_verSubView.get(), m_telSubView.get()}) {
        UIView::setBorderWidth(*v, 0.5);
        UIView::setBorderColor(*v, UIColor::hexString("cccccc"));
    }

    // One picker is made here and reused for every push. It refers back to this screen only
    // weakly, so the two do not keep each other alive.
    m_countryListVc = std::make_shared<AreaListViewController>();
    if (auto self = weak_from_this().lock())
        m_countryListVc->setDelegate(std::static_pointer_cast<BindChangeTelDViewController>(self));

    // A missing user model counts as having no number, which selects the bind title and the bind
    // request.
    auto user = VazAvaVud::defaultObj().userModel();
    const QString tel = user ? user->tel() : QString();
    setQztitle(QString::fromUtf8(tel.isEmpty() ? kBindTitle : kChangeTitle));

    m_areaLabel->setText(QStringLiteral("中国+86"));
    // Must match the area shown in the label above. The plus is kept here and removed by
    // withoutPlus when the code is sent.
    m_countryCode = QStringLiteral("+86");

    const QString prefix = QStringLiteral("当前绑定号码");
    // user is dereferenced only when tel is not empty, which is possible only if the model exists.
    const QString rest = tel.isEmpty()
                             ? QStringLiteral(" 暂未绑定")
                             : QStringLiteral(" （+%1）%2")
                                   .arg(user->countryCode(), model::UserModel::maskedTel(tel));
    AttributedText line;
    line.append(prefix, UIColor::hexString("cccccc"));
    line.append(rest, UIColor::hexString("ffad43"));
    m_bindTelLabel->setAttributedText(line);

    m_vercodeLabel->addTarget(ControlEvent::EditingChanged,
                              [this](Control&) { vercodeLabelValueChanged(); });
}

void BindChangeTelDViewController::buildForm() {
    // The width left between the two side margins: 375 gives 315.
    const double w = Screen::mainBounds().width() - 2 * kSide;
    // Taps on the background (not on the form's controls) end editing.
    m_background = std::make_shared<View>(Screen::mainBounds());
    auto tap = std::make_shared<TapGestureRecognizer>([this](GestureRecognizer&) { endEditTap(); });
    m_background->addGestureRecognizer(tap);
    // Goes in before the form's views are added, so they lie above it and get their own taps
    // first.
    view()->insertSubview(m_background, 1);

    m_logo = std::make_shared<ImageView>(Resources::image("pic_logo_about"));

    m_bindTelLabel = std::make_shared<Label>();
    m_bindTelLabel->setFont(Fonts::named("PingFangSC-Regular", 14));
    m_bindTelLabel->setTextAlignment(Qt::AlignHCenter);

    // The three row containers and the submit button get only their size here; layoutForm gives
    // them their position. Children are placed relative to their row.
    m_areaSubView = std::make_shared<View>(QRectF(0, 0, w, kRowHeight));
    m_areaLabel = std::make_shared<Label>(QRectF(20, 0, w - 130, kRowHeight));
    m_areaLabel->setFont(Fonts::named("PingFangSC-Regular", 15));
    // With w at 315 the label covers 20 to 205 and the button 205 to 305, so they meet without
    // overlapping and 10 points stay free on the right.
    m_chooseAreaBtn = textButton(QStringLiteral("选择地区"), QRectF(w - 110, 0, 100, kRowHeight));
    m_chooseAreaBtn->addTarget(ControlEvent::TouchUpInside,
                               [this](Control&) { chooseAreaBtnClick(); });
    m_areaSubView->addSubview(m_areaLabel);
    m_areaSubView->addSubview(m_chooseAreaBtn);

    m_telSubView = std::make_shared<View>(QRectF(0, 0, w, kRowHeight));
    m_telLabel = field(QStringLiteral("请输入手机号码"), QRectF(0, 0, w - 10, kRowHeight));
    m_telSubView->addSubview(m_telLabel);

    m_verSubView = std::make_shared<View>(QRectF(0, 0, w, kRowHeight));
    // The field ends at w - 130 and the button starts at w - 125, so typed text stays 5 points
    // clear of the button.
    m_vercodeLabel = field(QStringLiteral("请输入验证码"), QRectF(0, 0, w - 130, kRowHeight));
    m_getVercodeBtn =
        textButton(QStringLiteral("  获取验证码"), QRectF(w - 125, 0, 115, kRowHeight));
    m_getVercodeBtn->setImage(Resources::image("ic_arrow_input"));
    m_getVercodeBtn->addTarget(ControlEvent::TouchUpInside,
                               [this](Control&) { getVercodeBtnClick(); });
    m_verSubView->addSubview(m_vercodeLabel);
    m_verSubView->addSubview(m_getVercodeBtn);

    m_submitBtn = textButton(QStringLiteral("确定"), QRectF(0, 0, w, kRowHeight));
    m_submitBtn->setFont(Fonts::named("PingFangSC-Medium", 16));
    m_submitBtn->setTitleColor(UIColor::hexString("ffffff"));
    m_submitBtn->addTarget(ControlEvent::TouchUpInside, [this](Control&) { submitBtnClick(); });

    // The element type is spelled out because the members point to different view classes.
    for (const ViewPtr& v : std::initializer_list<ViewPtr>{m_logo, m_bindTelLabel, m_areaSubView,
                                                           m_telSubView, m_verSubView, m_submitBtn})
        view()->addSubview(v);
    // The form slides under the bar when the keyboard pushes it up.
    view()->bringSubviewToFront(&navBar());
    layoutForm();
}

// Places the whole form from m_logoTopSpace, so changing that one value and calling this again
// moves everything together. With a top of 0 and a logo 60 high, the rows start at 124, 179 and
// 234, which leaves 15 points between them, and the submit button starts at 304.
void BindChangeTelDViewController::layoutForm() {
    const double width = Screen::mainBounds().width();
    const double w = width - 2 * kSide;
    const double t = m_logoTopSpace;
    // Dividing by the pixel ratio turns pixels into points: 180 pixels at ratio 3 give 60. Without
    // an image, 60 by 60 holds the place so the rows below keep sensible positions.
    const QSizeF logo = m_logo->image().isNull()
                            ? QSizeF(60, 60)
                            : m_logo->image().size() / m_logo->image().devicePixelRatio();
    m_logo->setFrame(QRectF((width - logo.width()) / 2, t, logo.width(), logo.height()));
    m_bindTelLabel->setFrame(QRectF(kSide, t + logo.height() + 24, w, 20));
    m_areaSubView->setFrame(QRectF(kSide, t + logo.height() + 64, w, kRowHeight));
    m_telSubView->setFrame(QRectF(kSide, t + logo.height() + 119, w, kRowHeight));
    m_verSubView->setFrame(QRectF(kSide, t + logo.height() + 174, w, kRowHeight));
    m_submitBtn->setFrame(QRectF(kSide, t + logo.height() + 244, w, kRowHeight));
}

void BindChangeTelDViewController::keyboardWillChangeFrame() {
    // layoutForm dereferences views that exist only after loading.
    if (!isViewLoaded())
        return;
    const Keyboard::FrameChange change = Keyboard::frameChange();
    // A keyboard whose final top edge is at or below the screen's end is on its way out. On an
    // 812-point screen, a top of 812 restores the normal spacing, while 476 moves the form up to
    // 0.
    const bool leaving = change.endFrame.top() >= Screen::mainBounds().height();
    const double space = leaving ? kLogoTopSpace : 0;
    // Using the keyboard's own duration and curve keeps the form moving in step with it.
    Animator::animate(change.duration, 0, change.curve, [this, space] {
        m_logoTopSpace = space;
        layoutForm();
    });
}

void BindChangeTelDViewController::chooseAreaBtnClick() {
    // Closes the keyboard before the picker covers the form.
    Keyboard::endEditing();
    if (NavigationController* nav = navigationController())
        nav->pushViewController(m_countryListVc, true);
}

// Called by the picker just before it goes back. Label and code change together, so the area shown
// is the one that will be sent.
void BindChangeTelDViewController::areaListSelectedCountryCode(const QString& code,
                                                               const QString& country, int) {
    m_areaLabel->setText(country);
    m_countryCode = code;
}

void BindChangeTelDViewController::getVercodeBtnClick() {
    const QString tel = m_telLabel->text();
    const QString code = PhoneBinding::withoutPlus(m_countryCode);
    // The text compared here is the title of the area button; finding it in place of a code counts
    // as no area chosen. All three cases stop before the request and show the same message.
    if (tel.isEmpty() || code.isEmpty() || code == QStringLiteral("选择地区")) {
        Tools::showToast(QStringLiteral("请输入您的手机号码"));
        return;
    }
    std::weak_ptr<kit::ui::ViewController> weak = weak_from_this();
    QZRequestManager::manger().userSendCapWithDataDic(
        QJsonObject{{"country_code", code}, {"mobile", tel}},
        [weak](const QJsonObject& reply) {
            // Only a successful reply starts the countdown, so after any other reply the button
            // stays enabled and the user can ask again.
            if (!model::ReplyValue::isSuccess(reply))
                return;
            auto self = std::static_pointer_cast<BindChangeTelDViewController>(weak.lock());
            if (!self)
                return;
            self->openCountdown();
            Tools::showToast(QStringLiteral("验证码发送成功"));
            self->m_vercodeLabel->becomeFirstResponder();
        },
        [](const kit::HttpError&) {});
}

// Drives the code button through its waiting and ready states. Assigning a new countdown destroys
// the previous one, so a single countdown belongs to the screen at a time.
void BindChangeTelDViewController::openCountdown() {
    // The callback holds the button weakly, so it neither keeps it alive nor touches it after the
    // form is gone.
    std::weak_ptr<Button> button = m_getVercodeBtn;
    m_countdown = std::make_unique<PhoneBinding::Countdown>([button](int remaining) {
        auto b = button.lock();
        if (!b)
            return;
        if (remaining > 0) {
            b->setImage(QImage());
            // Pads to two digits, so 7 appears as 07 and the title keeps its length as the number
            // drops below ten.
            b->setTitle(QStringLiteral(" 重新发送(%1)").arg(remaining, 2, 10, QLatin1Char('0')));
            b->setTitleColor(UIColor::hexString("979797"));
            // Blocks further requests while time remains; the branch below must enable the button
            // again, or no new code could be requested.
            b->setUserInteractionEnabled(false);
        } else {
            b->setImage(Resources::image("ic_arrow_input"));
            b->setTitle(QStringLiteral("  重新发送"));
            b->setTitleColor(UIColor::hexString("ffad43"));
            b->setUserInteractionEnabled(true);
        }
    });
}

void BindChangeTelDViewController::vercodeLabelValueChanged() {
    // Five characters are enough to close the keyboard; the form is not submitted, so the user
    // still has to press the button.
    if (m_vercodeLabel->text().size() >= 5)
        Keyboard::endEditing();
}

void BindChangeTelDViewController::endEditTap() {
    Keyboard::endEditing();
}

void BindChangeTelDViewController::submitBtnClick() {
    const QString tel = m_telLabel->text();
    const QString code = PhoneBinding::withoutPlus(m_countryCode);
    const QString captcha = m_vercodeLabel->text();
    // The title set in viewDidLoad decides the mode. Any title other than these two sends nothing,
    // so a change to the title text must go through the shared constants.
    if (qztitle() == QString::fromUtf8(kChangeTitle))
        updateTel(tel, code, captcha, false);
    else if (qztitle() == QString::fromUtf8(kBindTitle))
        bindTel(tel, code, captcha, false);
}

void BindChangeTelDViewController::bindTel(const QString& tel, const QString& countryCode,
                                           const QString& capCode, bool isMust) {
    send(PhoneBinding::Mode::Bind, tel, countryCode, capCode, isMust);
}

void BindChangeTelDViewController::updateTel(const QString& tel, const QString& countryCode,
                                             const QString& capCode, bool isMust) {
    send(PhoneBinding::Mode::Change, tel, countryCode, capCode, isMust);
}

// Common path of bindTel and updateTel, which differ only in the mode and thus in the success
// text. isMust is handed on unchanged to PhoneBinding::submit.
void BindChangeTelDViewController::send(PhoneBinding::Mode mode, const QString& tel,
                                        const QString& countryCode, const QString& capCode,
                                        bool isMust) {
    const QString toast = mode == PhoneBinding::Mode::Bind ? QStringLiteral("您已成功绑定手机%1%2")
                                                           : QStringLiteral("您已成功更换手机%1%2");
    // The success text is completed up front and travels with the request. The area code comes
    // without its plus: 86 and 5550100 end the text with 865550100.
    PhoneBinding::Request request{mode, tel, countryCode, capCode, toast.arg(countryCode, tel)};
    std::weak_ptr<kit::ui::ViewController> weak = weak_from_this();
    PhoneBinding::submit(request, isMust, weak, [weak] {
        // Going back is delayed, and the user may leave by hand in the meantime, so the inner
        // callback also holds the screen weakly and checks it only when it runs.
        kit::OneShot::after(1000, kit::mainQueue(), [weak] {
            if (auto self = std::static_pointer_cast<QRXBaseViewController>(weak.lock()))
                self->leftBtnClick();
        });
    });
}
