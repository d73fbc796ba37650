// PhoneBinding: what the phone-binding screen and the play screen's binding sheet share: the
// country and area list, the 59-second resend countdown, and the bind and change requests with
// their take-over confirmation and the storing of the new binding on the current user.
#pragma once

#include "kit/ui/TableView.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

namespace kit {
class RepeatingTimer;
}

namespace PhoneBinding {

// The dialling code with every "+" removed, as the requests send it.
QString withoutPlus(const QString& code);

// The entries of the list resource "AreaList" (objects with the texts "country" and "code",
// the code with its "+"); empty when the resource is missing or unreadable.
QJsonArray loadAreaList();

// The rows of an area list: one plain row per entry showing its "country". The plain row style
// has no detail text, so the code is not shown.
class AreaRows : public kit::ui::TableViewDataSource {
public:
    static inline const QString kCellIdentifier = QStringLiteral("tableViewCell");

    // Registers the plain row style with `table` and becomes its data source.
    void attach(kit::ui::TableView& table);
    QJsonArray dataArray;
    QString country(int row) const;
    QString code(int row) const;

    int numberOfRowsInSection(kit::ui::TableView&, int) override;
    std::shared_ptr<kit::ui::TableViewCell> cellForRowAtIndexPath(kit::ui::TableView& table,
                                                                  kit::ui::IndexPath) override;
};

// The resend countdown: a one-second repeating timer on a global queue (the kit clock) whose
// first tick comes at once. The counter starts at 59 and lives on the timer's queue; `step` runs
// on the main queue with 59, 58, … 1 and, 59 seconds after the start, with 0, after which the
// timer is cancelled. Destroying the countdown cancels it; a step already handed to the main
// queue still runs, so `step` holds only weak references.
class Countdown {
public:
    static constexpr int kSeconds = 59;
    using Step = std::function<void(int remaining)>;

    explicit Countdown(Step step);
    ~Countdown();
    Countdown(const Countdown&) = delete;
    Countdown& operator=(const Countdown&) = delete;

private:
    void tick();
    Step m_step;
    std::atomic<int> m_counter{kSeconds};
    std::unique_ptr<kit::RepeatingTimer> m_timer;
};

// Binding a number to an account that has none, or changing the bound number.
enum class Mode { Bind, Change };

struct Request {
    Mode mode = Mode::Bind;
    QString tel;
    QString countryCode; // without "+"
    QString captcha;
    QString successToast; // shown on success
};

// Sends the bind or change request. With a phone, country code or SMS code missing (or the
// country code still "选择地区") it shows "请检查是否输入完整？" and sends nothing. A 400 asks
// whether to take the number over; "确认" sends the same request again with the take-over flag,
// provided `alive` (the screen or panel that asked) still exists. A 200 shows the success toast,
// stores the number and code on the current user, replaces the token and token id with the
// reply's when they are not empty (an empty one would sign the user out), asks for the user
// information again, and then runs `succeeded`. Other replies and failures add nothing here.
void submit(const Request& request, bool isMust, std::weak_ptr<const void> alive,
            std::function<void()> succeeded);

// The confirmation message of a 400 reply.
QString takeOverMessage(Mode mode);

} // namespace PhoneBinding
