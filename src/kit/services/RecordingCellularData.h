// A cellular-data restriction source for tests: the test reports the states.
#pragma once

#include "kit/services/CellularData.h"

namespace kit {

// Holds one handler and the last reported state, and lets a test push states through report.
// Setting a handler only stores and counts it; nothing is called until the next report.
class RecordingCellularData : public CellularData {
public:
    void setRestrictionHandler(Handler handler) override {
        std::lock_guard lock(m_mutex);
        m_handler = std::move(handler);
        ++handlersSet;
    }
    CellularRestriction restriction() const override { return m_state; }

    void report(CellularRestriction state) {
        Handler handler;
        {
            // Stores the state before the handler runs and frees the lock first, so the handler
            // may set another one.
            std::lock_guard lock(m_mutex);
            m_state = state;
            handler = m_handler;
        }
        if (handler)
            handler(state);
    }
    int handlersSet = 0;

private:
    mutable std::mutex m_mutex;
    Handler m_handler;
    CellularRestriction m_state = CellularRestriction::Undetermined;
};

} // namespace kit
