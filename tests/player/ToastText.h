// The text of the toast on screen, as the player's screen tests read it.
#pragma once

#include "kit/ui/Label.h"
#include "kit/ui/Toast.h"
#include "kit/ui/View.h"

#include <QCoreApplication>
#include <QString>

#include <functional>

namespace playertest {

// The text of the toast on screen ("" when none), after the posted events have run.
inline QString toastText() {
    QCoreApplication::processEvents();
    std::function<QString(kit::ui::View*)> find = [&](kit::ui::View* v) -> QString {
        if (auto* label = dynamic_cast<kit::ui::Label*>(v); label && !label->text().isEmpty())
            return label->text();
        for (const auto& child : v->subviews())
            if (QString t = find(child.get()); !t.isEmpty())
                return t;
        return {};
    };
    kit::ui::View* toast = kit::ui::Toast::current();
    return toast ? find(toast) : QString();
}

} // namespace playertest
