// The presentation values a view shows while animated (private to the kit's View, Animator and
// renderer).
#pragma once

#include "kit/ui/View.h"

#include <optional>

namespace kit::ui {

// Keeps a view's animated values apart, one optional per property, in a block that the accessor
// allocates on first use and frees once every property is unset.
struct View::Presentation {
    std::optional<QPointF> center;
    std::optional<QSizeF> size;
    std::optional<QPointF> origin;
    std::optional<double> alpha;
    std::optional<QTransform> transform;
    std::optional<QColor> background;
    std::optional<QColor> border;
    bool empty() const {
        return !center && !size && !origin && !alpha && !transform && !background && !border;
    }
};

class ViewPresentationAccess {
public:
    static View::Presentation& get(View& v) {
        if (!v.m_presentation)
            v.m_presentation = std::make_unique<View::Presentation>();
        return *v.m_presentation;
    }
    // Resetting a field does not free the block, so this call must follow; with only alpha still
    // set the block stays. Once it is freed, references from get() dangle.
    static void dropIfEmpty(View& v) {
        if (v.m_presentation && v.m_presentation->empty())
            v.m_presentation.reset();
    }
    static void clear(View& v) { v.m_presentation.reset(); }
};

} // namespace kit::ui
