// The cellular-data restriction state of the application (whether the user allowed it to use
// mobile data). A handler is called with the current state once set, then on every change.
#pragma once

#include <functional>
#include <memory>
#include <mutex>

namespace kit {

enum class CellularRestriction { Undetermined = 0, NotRestricted = 1, Restricted = 2 };

class CellularData {
public:
    using Handler = std::function<void(CellularRestriction)>;
    virtual ~CellularData() = default;

    static CellularData& shared();
    static void install(std::shared_ptr<CellularData> service);

    // Replaces the handler; it runs wherever the platform delivers the state.
    virtual void setRestrictionHandler(Handler handler) = 0;
    virtual CellularRestriction restriction() const = 0;
};

// There is no per-application mobile-data switch on Linux: never restricted, reported at once.
class LocalCellularData : public CellularData {
public:
    void setRestrictionHandler(Handler handler) override;
    CellularRestriction restriction() const override { return CellularRestriction::NotRestricted; }
};

} // namespace kit
