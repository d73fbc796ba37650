// The programming-error report and its handler.
#include "kit/core/ProgrammingError.h"

#include <QDebug>

#include <utility>

namespace kit {

namespace {

// Constructed on first call, so a report made during static initialisation finds a valid, empty
// handler.
ProgrammingErrorHandler& handler() {
    static ProgrammingErrorHandler h;
    return h;
}

} // namespace

void reportProgrammingError(const QString& message) {
    qCritical().noquote() << "programming error:" << message;
    // Calling an empty std::function would throw std::bad_function_call.
    if (handler())
        handler()(message);
}

ProgrammingErrorHandler setProgrammingErrorHandler(ProgrammingErrorHandler h) {
    return std::exchange(handler(), std::move(h));
}

} // namespace kit
