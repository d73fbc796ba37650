// Simple layout constraints and their builder: edges, size and centre offsets relative to the
// superview or to a sibling. Not a general solver: each axis of a view is settled from the first
// two of its constraints that determine it (an edge, the centre or the size), with the current
// size (or sizeThatFits) filling in when only a position is given. The superview's
// layoutSubviews() applies them, siblings first when a constraint names a sibling.
//
//   ConstraintMaker(picture).top().equalToSuperview().size(91, 91).centerX().equalToSuperview();
//   ConstraintMaker(link).top().equalTo(picture, Attribute::Bottom).offset(19).height(14);
#pragma once

#include "kit/ui/View.h"

#include <memory>

namespace kit::ui {

enum class Attribute { Left, Right, Top, Bottom, Width, Height, CenterX, CenterY };

struct Constraint {
    Attribute attribute = Attribute::Left;
    // The other view: empty means the superview; a constant-only constraint (a width or height)
    // has `toNothing` set.
    std::weak_ptr<View> other;
    bool toNothing = false;
    Attribute otherAttribute = Attribute::Left;
    double multiplier = 1;
    double constant = 0;
};

class ConstraintMaker {
public:
    // Adds to `view`'s constraints; remake() replaces them instead.
    explicit ConstraintMaker(View& view);
    static ConstraintMaker remake(View& view);

    // Choose the attribute(s) of the next relation.
    ConstraintMaker& left();
    ConstraintMaker& right();
    ConstraintMaker& top();
    ConstraintMaker& bottom();
    ConstraintMaker& width();
    ConstraintMaker& height();
    ConstraintMaker& centerX();
    ConstraintMaker& centerY();
    ConstraintMaker& edges();  // left, top, right, bottom
    ConstraintMaker& center(); // centerX, centerY

    // Relations for the chosen attributes. An offset is added to each; inset() moves edges
    // inwards (right and bottom get the negated value).
    ConstraintMaker& equalToSuperview();
    ConstraintMaker& equalTo(const ViewPtr& other);                      // same attribute
    ConstraintMaker& equalTo(const ViewPtr& other, Attribute attribute); // another attribute
    ConstraintMaker& equalTo(double constant);                           // sizes only
    ConstraintMaker& multipliedBy(double multiplier);
    ConstraintMaker& offset(double offset);
    ConstraintMaker& inset(double inset);
    ConstraintMaker& inset(const EdgeInsets& insets);

    // Shorthands for constant sizes.
    ConstraintMaker& size(double width, double height);

private:
    View& m_view;
    std::vector<Attribute> m_pending;
    std::size_t m_firstOfLast = 0; // where the constraints of the last relation start
};

// Settles `view`'s frame from its constraints (used by View::layoutSubviews()). Returns false
// when the view has no constraints.
bool applyConstraints(View& view);

} // namespace kit::ui
