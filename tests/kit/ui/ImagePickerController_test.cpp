// The photo picker: presented with a cross-dissolve, it hands its delegate the picture and, when
// editing is allowed, the centred square; a cancel goes to the delegate, or closes the picker when
// the delegate does not answer it. The desktop chooser refuses a file that is not a picture with a
// message over itself and stays open, then hands over a readable one.
#include "UiTestHelpers.h"
#include "kit/ui/ImagePickerController.h"
#include "kit/ui/ScriptedImageChooser.h"
#include "kit/ui/Window.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kit::ui;

namespace {

// One object is both the presenter and the delegate, so the picker it is asked to dismiss is the
// one it presented itself. Each callback records its call before it dismisses.
class Host : public ViewController, public ImagePickerControllerDelegate {
public:
    void didFinishPickingMediaWithInfo(ImagePickerController& picker,
                                       const ImagePickerInfo& info) override {
        picked.push_back(info);
        picker.dismissViewControllerAnimated(true);
    }
    bool imagePickerControllerDidCancel(ImagePickerController& picker) override {
        ++cancels;
        // With answerCancel false the picker is left up on purpose: if it is gone afterwards, it
        // closed itself because of the false returned here.
        if (answerCancel)
            picker.dismissViewControllerAnimated(true);
        return answerCancel;
    }
    std::vector<ImagePickerInfo> picked;
    int cancels = 0;
    bool answerCancel = true;
};

// The members are built in this order and destroyed in reverse, so the virtual clock is in place
// before the window exists and outlives it.
struct PickerFixture : ::testing::Test {
    testsupport::ScopedVirtualClock vclock;
    Window window{QSize(375, 667)};
    std::shared_ptr<Host> host = std::make_shared<Host>();
    std::shared_ptr<ScriptedImageChooser> chooser = std::make_shared<ScriptedImageChooser>();
    void SetUp() override {
        ViewController::setRootViewController(window, host);
        ImageChooser::install(chooser);
    }
    // Runs while window, host and chooser are still alive. The chooser is installed through a
    // static call, so without the reset it would carry over into later tests.
    void TearDown() override {
        ImageChooser::install(nullptr);
        ViewController::setRootViewController(window, nullptr);
    }
    // Turns the event loop and the clock by turns, since a posted event may start timed work and
    // the end of that work may post another event. Three rounds move the clock by 3000 ms, and the
    // last processEvents delivers what the final advance posted.
    void settle() {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            vclock.clock.advance(1000);
        }
        QCoreApplication::processEvents();
    }
    // When this returns, the whole exchange is over: the picker has come up, the chooser has
    // answered and the host has reacted. Whatever the chooser should answer must therefore be set
    // beforehand. The returned pointer keeps the picker alive for checks after its dismissal.
    std::shared_ptr<ImagePickerController> present(bool editing) {
        auto picker = std::make_shared<ImagePickerController>();
        picker->setAllowsEditing(editing);
        picker->setDelegate(host.get());
        host->presentViewController(picker, true);
        settle();
        return picker;
    }
};

// The band is 20 columns wide, 290 to 309 for a width of 600. The width must be at least 20, or
// the loop would start at a negative x.
QImage picture(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::blue);
    // A red band down the middle, so the crop's place shows.
    for (int x = w / 2 - 10; x < w / 2 + 10; ++x)
        for (int y = 0; y < h; ++y)
            image.setPixelColor(x, y, Qt::red);
    return image;
}

TEST_F(PickerFixture, HandsOverThePictureAndTheCentredSquareWhenEditing) {
    struct Case {
        const char* name;
        bool editing;
        QSize edited;
    };
    const Case cases[] = {{"editing: the centred square", true, QSize(200, 200)},
                          {"no editing: no edited picture", false, QSize()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both cases share one host, so the last case's picture has to go before the count of one
        // below can hold.
        host->picked.clear();
        chooser->answers.push_back(picture(600, 200));
        auto picker = present(c.editing);
        EXPECT_EQ(picker->modalTransitionStyle(), ModalTransitionStyle::CrossDissolve);
        ASSERT_EQ(host->picked.size(), 1u);
        const ImagePickerInfo& info = host->picked.front();
        EXPECT_EQ(info.mediaType, "public.image");
        EXPECT_EQ(info.originalImage.size(), QSize(600, 200));
        // A null QImage has size 0 x 0 while a default QSize is -1 x -1, so a missing edited
        // picture is mapped to QSize() to match the table.
        EXPECT_EQ(info.editedImage.isNull() ? QSize() : info.editedImage.size(), c.edited);
        // The square of a 600 x 200 picture is 200 wide and starts at x = (600 - 200) / 2 = 200.
        // Its column 100 is thus column 300 of the original, inside the band, and its column 5 is
        // column 205, left of it. A crop taken from the left edge would be blue at 100.
        if (c.editing) {
            // The middle of the original is the middle of the square.
            EXPECT_EQ(info.editedImage.pixelColor(100, 100), QColor(Qt::red));
            EXPECT_EQ(info.editedImage.pixelColor(5, 100), QColor(Qt::blue));
        }
        EXPECT_EQ(host->presentedViewController(), nullptr);
    }
    // A picture taller than wide: the shorter side sets the square here too.
    EXPECT_EQ(ImagePickerController::centredSquare(picture(100, 300)).size(), QSize(100, 100));
}

TEST_F(PickerFixture, ACancelGoesToTheDelegateOrClosesThePicker) {
    for (bool answers : {true, false}) {
        SCOPED_TRACE(answers ? "the delegate closes it" : "the picker closes itself");
        host->answerCancel = answers;
        const int before = host->cancels;
        // No answer is queued for the chooser, and the host sees that as a cancel. The counter
        // runs on across both rounds, so it is compared with its value before.
        present(true);
        EXPECT_EQ(host->cancels, before + 1);
        EXPECT_TRUE(host->picked.empty());
        EXPECT_EQ(host->presentedViewController(), nullptr);
    }
}

TEST(LocalImageChooser, RefusesAFileThatIsNotAPictureAndStaysOpen) {
    QTemporaryDir dir;
    // The name ends like a picture's, so only the content can give the file away. Closing it
    // flushes the text to disk before the chooser reads it.
    const QString bad = dir.filePath("notes.png");
    QFile file(bad);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("this is not a picture");
    file.close();
    const QString good = dir.filePath("photo.png");
    ASSERT_TRUE(picture(30, 20).save(good));

    // The outer optional tells whether the callback ran at all, the inner one whether it brought a
    // picture. That keeps "no answer yet" apart from "answered with nothing".
    std::optional<std::optional<QImage>> answer;
    LocalImageChooser chooser;
    chooser.choose([&](std::optional<QImage> image) { answer = image; });
    QCoreApplication::processEvents();
    QFileDialog* dialog = nullptr;
    // choose() returns no handle to its dialog, so it is looked up by object name among the
    // application's top-level widgets.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "pictureChooser")
            dialog = qobject_cast<QFileDialog*>(w);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());

    dialog->selectFile(bad);
    // accept() is protected in QFileDialog but is a slot, so it can be invoked by name. The dialog
    // lives on this thread, so the call runs before the next line.
    QMetaObject::invokeMethod(dialog, "accept");
    QCoreApplication::processEvents();
    EXPECT_FALSE(answer.has_value());
    EXPECT_TRUE(dialog->isVisible());
    auto* message = dialog->findChild<QMessageBox*>("unreadablePicture");
    ASSERT_NE(message, nullptr);
    EXPECT_TRUE(message->isVisible());
    // Puts the message away before the second attempt, which uses the same dialog.
    message->accept();

    dialog->selectFile(good);
    QMetaObject::invokeMethod(dialog, "accept");
    QCoreApplication::processEvents();
    ASSERT_TRUE(answer.has_value());
    ASSERT_TRUE(answer->has_value());
    EXPECT_EQ((*answer)->size(), QSize(30, 20));
}

} // namespace
