// Constraint builder and the per-axis settling of a view's frame from its constraints.
#include "kit/ui/Constraint.h"

#include <optional>
#include <set>

namespace kit::ui {

ConstraintMaker::ConstraintMaker(View& view) : m_view(view) {}

ConstraintMaker ConstraintMaker::remake(View& view) {
    view.setConstraints({});
    return ConstraintMaker(view);
}

ConstraintMaker& ConstraintMaker::left() {
    m_pending.push_back(Attribute::Left);
    return *this;
}
ConstraintMaker& ConstraintMaker::right() {
    m_pending.push_back(Attribute::Right);
    return *this;
}
ConstraintMaker& ConstraintMaker::top() {
    m_pending.push_back(Attribute::Top);
    return *this;
}
ConstraintMaker& ConstraintMaker::bottom() {
    m_pending.push_back(Attribute::Bottom);
    return *this;
}
ConstraintMaker& ConstraintMaker::width() {
    m_pending.push_back(Attribute::Width);
    return *this;
}
ConstraintMaker& ConstraintMaker::height() {
    m_pending.push_back(Attribute::Height);
    return *this;
}
ConstraintMaker& ConstraintMaker::centerX() {
    m_pending.push_back(Attribute::CenterX);
    return *this;
}
ConstraintMaker& ConstraintMaker::centerY() {
    m_pending.push_back(Attribute::CenterY);
    return *this;
}

ConstraintMaker& ConstraintMaker::edges() {
    m_pending.insert(m_pending.end(),
                     {Attribute::Left, Attribute::Top, Attribute::Right, Attribute::Bottom});
    return *this;
}

ConstraintMaker& ConstraintMaker::center() {
    m_pending.insert(m_pending.end(), {Attribute::CenterX, Attribute::CenterY});
    return *this;
}

namespace {
void replaceOrAdd(View& view, const Constraint& c) {
    auto& list = view.constraints();
    // A later constraint on the same attribute replaces the earlier one.
    std::erase_if(list, [&](const Constraint& o) { return o.attribute == c.attribute; });
    list.push_back(c);
    if (view.superview())
        view.superview()->setNeedsLayout();
}
} // namespace

ConstraintMaker& ConstraintMaker::equalToSuperview() {
    m_firstOfLast = m_view.constraints().size();
    for (Attribute a : m_pending) {
        Constraint c;
        c.attribute = a;
        c.otherAttribute = a;
        replaceOrAdd(m_view, c);
    }
    m_firstOfLast = m_view.constraints().size() - m_pending.size();
    m_pending.clear();
    return *this;
}

ConstraintMaker& ConstraintMaker::equalTo(const ViewPtr& other) {
    for (Attribute a : m_pending) {
        Constraint c;
        c.attribute = a;
        c.other = other;
        c.otherAttribute = a;
        replaceOrAdd(m_view, c);
    }
    m_firstOfLast = m_view.constraints().size() - m_pending.size();
    m_pending.clear();
    return *this;
}

ConstraintMaker& ConstraintMaker::equalTo(const ViewPtr& other, Attribute attribute) {
    for (Attribute a : m_pending) {
        Constraint c;
        c.attribute = a;
        c.other = other;
        c.otherAttribute = attribute;
        replaceOrAdd(m_view, c);
    }
    m_firstOfLast = m_view.constraints().size() - m_pending.size();
    m_pending.clear();
    return *this;
}

ConstraintMaker& ConstraintMaker::equalTo(double constant) {
    for (Attribute a : m_pending) {
        Constraint c;
        c.attribute = a;
        c.toNothing = true;
        c.constant = constant;
        replaceOrAdd(m_view, c);
    }
    m_firstOfLast = m_view.constraints().size() - m_pending.size();
    m_pending.clear();
    return *this;
}

ConstraintMaker& ConstraintMaker::multipliedBy(double multiplier) {
    auto& list = m_view.constraints();
    for (std::size_t i = m_firstOfLast; i < list.size(); ++i)
        list[i].multiplier = multiplier;
    return *this;
}

ConstraintMaker& ConstraintMaker::offset(double offset) {
    auto& list = m_view.constraints();
    for (std::size_t i = m_firstOfLast; i < list.size(); ++i)
        list[i].constant += offset;
    return *this;
}

ConstraintMaker& ConstraintMaker::inset(double inset) {
    return this->inset(EdgeInsets{inset, inset, inset, inset});
}

ConstraintMaker& ConstraintMaker::inset(const EdgeInsets& insets) {
    auto& list = m_view.constraints();
    for (std::size_t i = m_firstOfLast; i < list.size(); ++i) {
        switch (list[i].attribute) {
        case Attribute::Left:
            list[i].constant += insets.left;
            break;
        case Attribute::Top:
            list[i].constant += insets.top;
            break;
        case Attribute::Right:
            list[i].constant -= insets.right;
            break;
        case Attribute::Bottom:
            list[i].constant -= insets.bottom;
            break;
        default:
            break;
        }
    }
    return *this;
}

ConstraintMaker& ConstraintMaker::size(double width, double height) {
    this->width().equalTo(width);
    return this->height().equalTo(height);
}

namespace {

double valueOf(const QRectF& r, Attribute a) {
    switch (a) {
    case Attribute::Left:
        return r.left();
    case Attribute::Right:
        return r.right();
    case Attribute::Top:
        return r.top();
    case Attribute::Bottom:
        return r.bottom();
    case Attribute::Width:
        return r.width();
    case Attribute::Height:
        return r.height();
    case Attribute::CenterX:
        return r.center().x();
    case Attribute::CenterY:
        return r.center().y();
    }
    return 0;
}

std::set<const View*>& inProgress() {
    static std::set<const View*> views;
    return views;
}

struct Axis {
    std::optional<double> low, high, center, size;
};

// Settles one axis: position and size from the given values, the fallback size otherwise.
std::pair<double, double> settle(const Axis& a, double currentPos, double fallbackSize) {
    double size = fallbackSize;
    if (a.size)
        size = *a.size;
    else if (a.low && a.high)
        size = *a.high - *a.low;
    else if (a.low && a.center)
        size = 2 * (*a.center - *a.low);
    else if (a.high && a.center)
        size = 2 * (*a.high - *a.center);
    double pos = currentPos;
    if (a.low)
        pos = *a.low;
    else if (a.high)
        pos = *a.high - size;
    else if (a.center)
        pos = *a.center - size / 2;
    return {pos, std::max(0.0, size)};
}

} // namespace

bool applyConstraints(View& view) {
    View* parent = view.superview();
    if (view.constraints().empty() || !parent)
        return false;
    if (!inProgress().insert(&view).second)
        return true; // a cycle: keep the current frame
    Axis x, y;
    for (const Constraint& c : view.constraints()) {
        double v = c.constant;
        if (!c.toNothing) {
            QRectF ref;
            ViewPtr other = c.other.lock();
            if (!other || other.get() == parent) {
                ref = parent->bounds();
            } else if (other->superview() == parent) {
                if (!other->constraints().empty())
                    applyConstraints(*other);
                ref = other->frame();
            } else {
                ref = other->convertRectTo(other->bounds(), parent);
            }
            v += valueOf(ref, c.otherAttribute) * c.multiplier;
        }
        switch (c.attribute) {
        case Attribute::Left:
            x.low = v;
            break;
        case Attribute::Right:
            x.high = v;
            break;
        case Attribute::CenterX:
            x.center = v;
            break;
        case Attribute::Width:
            x.size = v;
            break;
        case Attribute::Top:
            y.low = v;
            break;
        case Attribute::Bottom:
            y.high = v;
            break;
        case Attribute::CenterY:
            y.center = v;
            break;
        case Attribute::Height:
            y.size = v;
            break;
        }
    }
    const QRectF f = view.frame();
    QSizeF fallback = f.size();
    if ((!x.size && !(x.low && x.high) && fallback.width() == 0) ||
        (!y.size && !(y.low && y.high) && fallback.height() == 0))
        fallback = view.sizeThatFits(
            QSizeF(x.size.value_or(parent->bounds().width()), y.size.value_or(1e6)));
    const auto [px, w] = settle(x, f.left(), fallback.width());
    const auto [py, h] = settle(y, f.top(), fallback.height());
    view.setFrame(QRectF(px, py, w, h));
    inProgress().erase(&view);
    return true;
}

} // namespace kit::ui
