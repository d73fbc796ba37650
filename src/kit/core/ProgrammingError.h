// Programming errors the kit detects at run time (a list asked for a cell kind nobody registered,
// and the like): the phone platform stops the program there; here the error is logged loudly and
// goes to a handler that the tests make fail the running test, while the program carries on.
#pragma once

#include <QString>

#include <functional>

namespace kit {

using ProgrammingErrorHandler = std::function<void(const QString& message)>;

// Logs `message` as critical and passes it to the handler, if one is set.
void reportProgrammingError(const QString& message);
// Replaces the handler (empty: logging only) and returns the one it replaces. From the main
// thread.
ProgrammingErrorHandler setProgrammingErrorHandler(ProgrammingErrorHandler handler);

} // namespace kit
