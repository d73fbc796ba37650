// The fixture of the phone-binding tests: the backend shell fixture with the user screens
// registered and a window, and helpers that type, tap, answer alerts and save screenshots; and
// the same with the photo library and image chooser scripted.
#pragma once

#include "app/BackendShellFixture.h"

#include "kit/services/RecordingPhotoLibrary.h"
#include "kit/ui/AlertController.h"
#include "kit/ui/ScriptedImageChooser.h"
#include "kit/ui/TextField.h"

namespace usertest {

class BindingTest : public shelltest::BackendShellTest {
protected:
    BindingTest() : BackendShellTest({userScreens}) {}
    void SetUp() override;
    void TearDown() override;

    // Binds a number to another account on the backend.
    void bindElsewhere(const QString& countryCode, const QString& mobile);
    // A plain screen in a navigation stack as the window's root.
    std::shared_ptr<kit::ui::NavigationController> showHost() {
        return BackendShellTest::showHost(QColor(0xf2, 0xf2, 0xf2));
    }
    // Taps the middle of `view` through the window.
    void tapView(kit::ui::View& view);
    // Starts editing `field` and types `text` key by key.
    void type(kit::ui::TextField& field, const QString& text);
    // The alert presented over the root screen, or nullptr.
    kit::ui::AlertController* alert();
    // Taps the alert's button titled `title`.
    void tapAlert(const QString& title);
    // Saves the window as <build>/screenshots/user/NAME.png and returns the picture (2 pixels a
    // point).
    QImage userShot(const QString& name);
};

// The binding fixture with an authorised recording photo library and a scripted image chooser
// installed, for the screens that pick a picture.
class PickingTest : public BindingTest {
protected:
    void SetUp() override {
        BindingTest::SetUp();
        library->status = kit::PhotoAuthorization::Authorized;
        kit::PhotoLibrary::install(library);
        kit::ui::ImageChooser::install(chooser);
    }
    void TearDown() override {
        kit::ui::ImageChooser::install(nullptr);
        kit::PhotoLibrary::install(nullptr);
        BindingTest::TearDown();
    }

    std::shared_ptr<kit::RecordingPhotoLibrary> library =
        std::make_shared<kit::RecordingPhotoLibrary>();
    std::shared_ptr<kit::ui::ScriptedImageChooser> chooser =
        std::make_shared<kit::ui::ScriptedImageChooser>();
};

} // namespace usertest
