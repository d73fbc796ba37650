// The placeholder screen.
#include "support/screens/PlaceholderScreen.h"

#include "kit/ui/Fonts.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/Screen.h"
#include "util/UIColor.h"

#include <QJsonDocument>

using namespace kit::ui;

PlaceholderScreen::PlaceholderScreen(QString className, QString title, QStringList fields)
    : m_className(std::move(className)), m_title(std::move(title)), m_fields(std::move(fields)) {
    setTitle(m_title);
}

// The base is asked first, and only a field it declines is looked up in this screen's own list.
// False means the field was refused and nothing was stored here.
bool PlaceholderScreen::setRoutedValue(const QString& field, const QJsonValue& value) {
    if (QRXBaseViewController::setRoutedValue(field, value))
        return true;
    if (!m_fields.contains(field))
        return false;
    // A later value for the same field replaces the earlier one. Values that arrive before the
    // view loads wait here until viewDidLoad() shows them.
    m_values.insert(field, value);
    if (isViewLoaded())
        showValues();
    return true;
}

void PlaceholderScreen::viewDidLoad() {
    QRXBaseViewController::viewDidLoad();
    // A title a route gave before the view loaded stays.
    if (qztitle().isEmpty())
        setQztitle(m_title);
    else
        setQztitle(qztitle());
    view()->setBackgroundColor(UIColor::hexString("f7f7f7"));
    showValues();
}

void PlaceholderScreen::showValues() {
    if (m_body)
        m_body->removeFromSuperview();
    const double w = Screen::mainBounds().width();
    const double top = navBar().frame().bottom();
    // The height starts at 0 because it depends on the text; it is measured below, once the text
    // is set, for the same width of w - 40.
    auto label = std::make_shared<Label>(QRectF(20, top + 40, w - 40, 0));
    label->setNumberOfLines(0);
    label->setTextAlignment(Qt::AlignHCenter);
    label->setFont(Fonts::named("PingFangSC-Regular", 14));
    label->setTextColor(UIColor::hexString("999999"));
    QString text = m_title + QStringLiteral("\n") + m_className;
    // A QJsonObject iterates in key order, so the lines are sorted by field name and not by
    // arrival.
    for (auto it = m_values.begin(); it != m_values.end(); ++it) {
        const QJsonValue v = it.value();
        // Strings appear as they are, objects as compact JSON, and a number such as 7 as "7".
        const QString shown = v.isString() ? v.toString()
                              : v.isObject()
                                  ? QString::fromUtf8(QJsonDocument(v.toObject()).toJson(
                                        QJsonDocument::Compact))
                                  : QString::number(v.toDouble());
        text += QStringLiteral("\n%1: %2").arg(it.key(), shown);
    }
    label->setText(text);
    label->setFrame(QRectF(20, top + 40, w - 40, label->sizeThatFits(QSizeF(w - 40, 1000)).height()));
    m_body = label;
    view()->addSubview(label);
}
