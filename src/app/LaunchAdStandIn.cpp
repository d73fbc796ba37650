// The launch advertising stand-in.
#include "app/LaunchAdStandIn.h"

#include "app/VazAvaVud.h"
#include "kit/core/DispatchQueue.h"
#include "kit/core/Timer.h"
#include "kit/ui/Button.h"
#include "kit/ui/Fonts.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/Screen.h"
#include "util/UIColor.h"

#include <QUrl>

using namespace kit::ui;

LaunchAdStandIn::~LaunchAdStandIn() {
    if (m_timer)
        m_timer->cancel();
}

void LaunchAdStandIn::viewDidLoad() {
    QRXBaseViewController::viewDidLoad();
    navBar().setHidden(true);
    View* root = view();
    root->setBackgroundColor(Qt::white);
    const QRectF screen = Screen::mainBounds();
    VazAvaVud& app = VazAvaVud::defaultObj();

    auto picture = std::make_shared<ImageView>(
        QRectF(0, 0, screen.width(), screen.height() - 120 - Screen::homeIndicatorHeight()));
    picture->setContentMode(ContentMode::ScaleAspectFill);
    picture->setClipsToBounds(true);
    picture->setBackgroundColor(UIColor::hexString("f2f2f2"));
    const QUrl url(app.launchAdImageUrl());
    if (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"))
        picture->setImageWithURL(url);
    root->addSubview(picture);

    auto name = std::make_shared<Label>(
        QRectF(0, picture->frame().bottom() + 40, screen.width(), 30));
    name->setTextAlignment(Qt::AlignHCenter);
    name->setFont(Fonts::named("PingFangSC-Semibold", 18));
    name->setTextColor(UIColor::hexString("333333"));
    name->setText(app.launchAdName().isEmpty() ? QStringLiteral("Velmora影视") : app.launchAdName());
    root->addSubview(name);

    auto skipButton = std::make_shared<Button>(
        QRectF(screen.width() - 80, Screen::statusBarHeight() + 10, 64, 28));
    skipButton->setCornerRadius(14);
    skipButton->setBackgroundColor(QColor(0, 0, 0, 110));
    skipButton->setTitle(QStringLiteral("跳过"));
    skipButton->setTitleColor(Qt::white);
    skipButton->setFont(Fonts::named("PingFangSC-Regular", 13));
    skipButton->addTarget(ControlEvent::TouchUpInside, [this](Control&) { skip(); });
    root->addSubview(skipButton);

    const std::int64_t seconds = app.launchShowTime() > 0 ? app.launchShowTime() : 3;
    std::weak_ptr<ViewController> self = weak_from_this();
    m_timer = kit::OneShot::after(seconds * 1000, kit::mainQueue(), [self] {
        if (auto screen = std::static_pointer_cast<LaunchAdStandIn>(self.lock()))
            screen->skip();
    });
}

void LaunchAdStandIn::skip() {
    if (m_done)
        return;
    m_done = true;
    if (m_timer)
        m_timer->cancel();
    VazAvaVud::defaultObj().showMain();
}
