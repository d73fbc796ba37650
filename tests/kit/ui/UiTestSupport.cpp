// Test helpers, and the environment that turns a missing image resource into a test failure.
#include "UiTestSupport.h"

#include "kit/ui/Resources.h"

#include <gtest/gtest.h>

#include <QDir>

namespace uitest {

namespace {
// The handler reads this at the moment of each miss, so changing it takes effect without
// installing the handler again.
bool g_allowMissing = false;

class MissingResourceEnvironment : public ::testing::Environment {
public:
    void SetUp() override { installMissingResourceCheck(); }
};
// Runs during static initialization, so the environment is registered before the tests start.
// GoogleTest takes ownership of the object, which is why nothing here deletes it.
[[maybe_unused]] auto* const g_env =
    ::testing::AddGlobalTestEnvironment(new MissingResourceEnvironment);
} // namespace

void installMissingResourceCheck() {
    kit::ui::Resources::setMissingHandler([](const QString& name) {
        if (!g_allowMissing)
            ADD_FAILURE() << "missing image resource: " << name.toStdString();
    });
}

AllowMissingResources::AllowMissingResources() {
    g_allowMissing = true;
}
AllowMissingResources::~AllowMissingResources() {
    g_allowMissing = false;
}

QColor pixel(const QImage& image, int x, int y) {
    return image.pixelColor(x, y);
}

QString screenshotFolder() {
    QString base = qEnvironmentVariable("VELMORA_BINARY_DIR");
    if (base.isEmpty())
        base = QDir::currentPath();
    // mkpath also creates the missing parent folders and succeeds when the folder already exists,
    // so repeated calls are harmless.
    const QString dir = base + "/screenshots/ui";
    QDir().mkpath(dir);
    return dir;
}

} // namespace uitest
