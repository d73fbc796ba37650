// RoutableScreens: the one fixed table of screens a payload may open by name, and the fields a
// payload may set on each. Names and fields outside the table are refused (with a console
// message), so a payload never picks a class or a property path of its own.
#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace RoutableScreens {

struct Entry {
    QString name;
    QStringList fields;
};

const std::vector<Entry>& all();
// The entry for `name`, nullptr when the name is not routable.
const Entry* find(const QString& name);

} // namespace RoutableScreens
