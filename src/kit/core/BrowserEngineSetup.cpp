// Browser engine settings that must precede the application object.
#include "kit/core/BrowserEngineSetup.h"

#include <QCoreApplication>

#include <unistd.h>

namespace kit {

void prepareBrowserEngine() {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

} // namespace kit
