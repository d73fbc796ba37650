// The cellular-data restriction interface and its local implementation.
#include "kit/services/CellularData.h"

#include "kit/services/ServiceSlot.h"

namespace kit {

using CellularSlot = ServiceSlot<CellularData, LocalCellularData>;

// Binds the cellular-data interface to its service slot and answers a new handler at once with the
// fixed unrestricted state.
CellularData& CellularData::shared() {
    return CellularSlot::shared();
}
void CellularData::install(std::shared_ptr<CellularData> service) {
    CellularSlot::install(std::move(service));
}

// The handler runs inside this call and is not kept, so the caller must not hold a lock that it
// takes.
void LocalCellularData::setRestrictionHandler(Handler handler) {
    if (handler)
        handler(CellularRestriction::NotRestricted);
}

} // namespace kit
