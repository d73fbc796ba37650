// The about page: version, backend rows, build details.
#include "user/AbountViewController.h"

#include "app/VazAvaVud.h"
#include "kit/ui/Button.h"
#include "kit/ui/Fonts.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/Resources.h"
#include "kit/ui/Screen.h"
#include "model/ReplyValue.h"
#include "net/QZRequestManager.h"
#include "util/Tools.h"
#include "util/UIColor.h"

using namespace kit::ui;

// Builds the page in code, then fills its lower panel from the network. viewDidLoad lays out the
// logo, the version label and an empty panel, and calls initNetData last, because the reply
// handler needs the panel to exist. A successful reply whose "data" is an array goes to
// initWithData, which rebuilds the rows and sizes the panel to fit. Tapping the logo shows a text
// put together locally, independent of that request.
void AbountViewController::viewDidLoad() {
    QRXBaseViewController::viewDidLoad();
    const QRectF screen = Screen::mainBounds();
    const double w = screen.width();
    // All vertical positions below are offsets from this value. With 65 the logo starts at 105,
    // the version label at 195 and the panel at 245.
    m_topLayoutConst = Screen::isNotched(screen.size()) ? 89 : 65;
    setQztitle(QStringLiteral("关于我们"));
    setWhiteNav(true);
    view()->setBackgroundColor(UIColor::hexString("f2f2f2"));

    // The logo carries the build details (a long press on the phone; a tap here).
    auto logo = View::make<Button>(QRectF((w - 80) / 2, m_topLayoutConst + 40, 80, 80));
    logo->setImage(kit::ui::Resources::image(QStringLiteral("pic_logo_about")));
    logo->addTarget(ControlEvent::TouchUpInside, [this](Control&) { showDebugVersions(); });
    view()->addSubview(logo);
    m_versionLabel = View::make<Label>(QRectF(0, m_topLayoutConst + 130, w, 22));
    m_versionLabel->setTextAlignment(Qt::AlignHCenter);
    m_versionLabel->setFont(Fonts::system(15));
    m_versionLabel->setTextColor(UIColor::hexString("6b6b6b"));
    m_versionLabel->setText(QStringLiteral("V %1").arg(Tools::getCurVersionString()));
    view()->addSubview(m_versionLabel);

    // Starts with zero height, so no blank white box shows until initWithData sets the real
    // height.
    m_infoSubView = View::make<View>(QRectF(0, m_topLayoutConst + 180, w, 0));
    m_infoSubView->setBackgroundColor(Qt::white);
    m_infoSubView->setCornerRadius(3);
    m_infoSubView->setClipsToBounds(true);
    view()->addSubview(m_infoSubView);
    initNetData();
}

void AbountViewController::initNetData() {
    // The reply may arrive after the page has been closed, so the handler holds only a weak
    // reference and does nothing once the controller is gone.
    std::weak_ptr<ViewController> weak = weak_from_this();
    QZRequestManager::manger().getBusinessSuccess(
        [weak](const QJsonObject& reply) {
            auto self = std::static_pointer_cast<AbountViewController>(weak.lock());
            const QJsonValue data = reply.value(QStringLiteral("data"));
            if (self && model::ReplyValue::isSuccess(reply) && data.isArray())
                self->initWithData(data.toArray());
        },
        [](const kit::HttpError&) {});
}

// Replaces the panel's content instead of adding to it, so calling it again leaves no duplicate
// rows. An empty array clears the panel and shrinks it to nothing.
void AbountViewController::initWithData(const QJsonArray& rows) {
    const double w = Screen::mainBounds().width();
    const auto previous = m_infoSubView->subviews(); // a copy: removal changes the list
    for (const auto& child : previous)
        child->removeFromSuperview();
    int i = 0;
    for (const QJsonValue& value : rows) {
        const QJsonObject row = value.toObject();
        // Rows stack without gaps: row 0 starts at y 0, row 1 at 58 and row 2 at 116.
        auto line = View::make<View>(QRectF(0, i * 58, w, 58));
        auto title = View::make<Label>(QRectF(20, 16, 80, 25));
        title->setTextColor(UIColor::hexString("343434"));
        title->setFont(Fonts::system(18));
        title->setText(model::ReplyValue::rawText(row, QStringLiteral("title")));
        line->addSubview(title);
        auto data = View::make<Label>(QRectF(130, 16, w - 130, 25));
        data->setTextColor(UIColor::hexString("a0a0a0"));
        data->setFont(Fonts::system(18));
        data->setText(model::ReplyValue::rawText(row, QStringLiteral("data")));
        line->addSubview(data);
        // Starts at 57.5 and is 0.5 high, so the line ends exactly at the row's lower edge of 58.
        auto separator = View::make<View>(QRectF(0, 57.5, w, 0.5));
        separator->setBackgroundColor(UIColor::hexString("f2f2f2"));
        line->addSubview(separator);
        m_infoSubView->addSubview(line);
        ++i;
    }
    QRectF frame = m_infoSubView->frame();
    // The panel clips its children, so rows stay hidden until the height covers them; three rows
    // need 174.
    frame.setHeight(rows.size() * 58.0);
    m_infoSubView->setFrame(frame);
}

QString AbountViewController::debugVersionsText() {
    const QString version = Tools::getCurVersionString();
    // The four values go through a single arg call, which substitutes them in one pass, so a
    // percent sign inside a value is not taken for a placeholder.
    return QStringLiteral("VersionName: %1\nVersionCode: %2\nVersionBeta:  %3\nServerVersion: %4")
        .arg(version, QString::number(Tools::getCurVersionCode()),
             QStringLiteral("%1(beta:%2)").arg(version, Tools::getCurBuildVersion()),
             VazAvaVud::defaultObj().serverVersionCode());
}

void AbountViewController::showDebugVersions() {
    Tools::tipMessage(debugVersionsText(), std::nullopt, std::nullopt, QStringLiteral("OK"), {},
                      {});
}
