// A pasteboard for tests: holds the text in memory.
#pragma once

#include "kit/services/Pasteboard.h"

namespace kit {

class RecordingPasteboard : public Pasteboard {
public:
    QString string() const override { return text; }
    void setString(const QString& value) override { text = value; }
    QString text;
};

} // namespace kit
