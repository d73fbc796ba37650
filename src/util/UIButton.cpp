// Block callbacks for buttons.
#include "util/UIButton.h"

#include <cstdint>
#include <map>
#include <memory>

namespace UIButton {

namespace {

// The callback lives in the control's own target list (the holder is captured there), so it goes
// away with the control; the table only finds it again, weakly.
struct Holder {
    Callback callback;
    std::uint32_t events = 0; // events already wired to action()
};

std::map<const kit::ui::Control*, std::weak_ptr<Holder>>& holders() {
    static std::map<const kit::ui::Control*, std::weak_ptr<Holder>> table;
    return table;
}

std::shared_ptr<Holder> holderOf(const kit::ui::Control& button) {
    auto& table = holders();
    auto it = table.find(&button);
    if (it == table.end())
        return nullptr;
    if (auto holder = it->second.lock())
        return holder;
    table.erase(it); // the control that had it is gone
    return nullptr;
}

} // namespace

void addAction(kit::ui::Control& button, Callback callback, kit::ui::ControlEvent events) {
    std::shared_ptr<Holder> holder = holderOf(button);
    if (!holder) {
        holder = std::make_shared<Holder>();
        holders()[&button] = holder;
    }
    holder->callback = std::move(callback);
    const auto wanted = static_cast<std::uint32_t>(events) & ~holder->events;
    if (wanted == 0)
        return; // already wired: the same target and action are not added twice
    holder->events |= wanted;
    button.addTarget(static_cast<kit::ui::ControlEvent>(wanted),
                     [holder](kit::ui::Control& sender) {
                         if (holder->callback)
                             holder->callback(sender);
                     });
}

void action(kit::ui::Control& button) {
    if (auto holder = holderOf(button); holder && holder->callback)
        holder->callback(button);
}

} // namespace UIButton
