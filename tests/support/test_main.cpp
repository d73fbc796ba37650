// The main of every test binary: a QApplication on the offscreen platform (unless a platform is
// set), the C numeric locale libmpv requires, and a fresh application root per binary.
#include "kit/core/AllocatorPolicy.h"
#include "kit/core/BrowserEngineSetup.h"
#include "kit/core/ProgrammingError.h"
#include "kit/core/Settings.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>

#include <clocale>
#include <cstdlib>

int main(int argc, char** argv) {
    kit::applyAllocatorPolicy(); // as the program's own start does
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!qEnvironmentVariableIsSet("XDG_RUNTIME_DIR")) {
        static QTemporaryDir runtime;
        qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    }
    QTemporaryDir home;
    qputenv("VELMORA_HOME", home.path().toUtf8());

    // Tests load only their own pages from 127.0.0.1; the renderer sandbox needs privileges that
    // build machines may not grant.
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    kit::prepareBrowserEngine();
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    ::testing::InitGoogleTest(&argc, argv);
    // What would stop the program on the phone fails the test that caused it.
    kit::setProgrammingErrorHandler([](const QString& message) {
        ADD_FAILURE() << "programming error: " << message.toStdString();
    });
    const int result = RUN_ALL_TESTS();
    // Settings not yet written go to the file while the root still exists.
    kit::Settings::reloadStandard();
    return result;
}
