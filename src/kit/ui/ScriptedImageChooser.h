// An image chooser for tests: each choice takes the next scripted answer (a picture, or a cancel
// when the script is empty or holds nullopt), on the main queue as the desktop's chooser would
// answer later; it counts the choices asked for.
#pragma once

#include "kit/core/DispatchQueue.h"
#include "kit/ui/ImagePickerController.h"

#include <deque>

namespace kit::ui {

class ScriptedImageChooser : public ImageChooser {
public:
    void choose(Done done) override {
        ++asked;
        std::optional<QImage> answer;
        if (!answers.empty()) {
            answer = answers.front();
            answers.pop_front();
        }
        kit::onMain([done = std::move(done), answer] { done(answer); });
    }

    std::deque<std::optional<QImage>> answers;
    int asked = 0;
};

} // namespace kit::ui
