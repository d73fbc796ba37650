// PlaceholderScreen: a minimal screen that stands for one not built yet (the tabs' root screens,
// the screens a route may name). It shows its title in the bar and keeps the values a route set
// on it, so that what arrived can be seen and tested.
#pragma once

#include "app/QRXBaseViewController.h"

#include <QJsonObject>
#include <QStringList>

class PlaceholderScreen : public QRXBaseViewController {
public:
    // `fields`: the values a route may set (anything else is refused).
    PlaceholderScreen(QString className, QString title, QStringList fields = {});

    QString className() const override { return m_className; }
    QJsonObject routedValues() const { return m_values; }
    bool setRoutedValue(const QString& field, const QJsonValue& value) override;
    void viewDidLoad() override;

private:
    void showValues();
    QString m_className;
    QString m_title;
    QStringList m_fields;
    QJsonObject m_values;
    std::shared_ptr<kit::ui::View> m_body;
};
