// The system pasteboard: the text the user can paste elsewhere. The local implementation is the
// desktop clipboard.
#pragma once

#include <QString>

#include <memory>

namespace kit {

class Pasteboard {
public:
    virtual ~Pasteboard() = default;

    static Pasteboard& general();
    static void install(std::shared_ptr<Pasteboard> service);

    virtual QString string() const = 0;
    virtual void setString(const QString& text) = 0;
};

class DesktopPasteboard : public Pasteboard {
public:
    QString string() const override;
    void setString(const QString& text) override;
};

} // namespace kit
