// What the binding screen and the binding sheet share.
#include "user/PhoneBinding.h"

#include "app/VazAvaVud.h"
#include "kit/core/DispatchQueue.h"
#include "kit/core/Timer.h"
#include "kit/ui/Label.h"
#include "kit/ui/Resources.h"
#include "model/ReplyValue.h"
#include "model/UserModel.h"
#include "net/QZRequestManager.h"
#include "util/Tools.h"

#include <QDebug>
#include <QFile>
#include <QJsonDocument>

namespace PhoneBinding {

namespace RV = model::ReplyValue;

QString withoutPlus(const QString& code) {
    QString plain = code;
    return plain.remove(QLatin1Char('+'));
}

QJsonArray loadAreaList() {
    // Kept as JSON beside the images: the resources folder holds no property lists.
    QFile file(kit::ui::Resources::folder() + QStringLiteral("/AreaList.json"));
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning().noquote() << "missing list resource: AreaList";
        return {};
    }
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
    return doc.isArray() ? doc.array() : QJsonArray();
}

// ---- area rows ----

void AreaRows::attach(kit::ui::TableView& table) {
    table.registerClass<kit::ui::TableViewCell>(kCellIdentifier);
    table.setDataSource(this);
}

QString AreaRows::country(int row) const {
    return dataArray.at(row).toObject().value(QLatin1String("country")).toString();
}

QString AreaRows::code(int row) const {
    return dataArray.at(row).toObject().value(QLatin1String("code")).toString();
}

int AreaRows::numberOfRowsInSection(kit::ui::TableView&, int) {
    return static_cast<int>(dataArray.size());
}

std::shared_ptr<kit::ui::TableViewCell> AreaRows::cellForRowAtIndexPath(kit::ui::TableView& table,
                                                                        kit::ui::IndexPath index) {
    auto cell = table.dequeueReusableCell(kCellIdentifier, index);
    cell->textLabel().setText(country(index.row));
    return cell;
}

// ---- countdown ----

Countdown::Countdown(Step step) : m_step(std::move(step)) {
    m_timer = std::make_unique<kit::RepeatingTimer>(1000, kit::globalQueue(), [this] { tick(); });
    m_timer->start();
}

Countdown::~Countdown() {
    // No tick runs once cancel() has returned, so `this` is never read after it.
    m_timer->cancel();
}

void Countdown::tick() {
    const int remaining = m_counter.load();
    if (remaining <= 0) {
        m_timer->cancel();
        kit::onMain([step = m_step] { step(0); });
        return;
    }
    kit::onMain([step = m_step, remaining] { step(remaining % 60); });
    m_counter.store(remaining - 1);
}

// ---- bind and change ----

QString takeOverMessage(Mode mode) {
    return mode == Mode::Bind
               ? QStringLiteral(
                     "该手机号码已被其他设备绑定，之前设备的权益将会取消，是否继续操作？")
               : QStringLiteral(
                     "该设备已绑定其他手机号码，之前手机号码会被解除绑定，是否继续操作？");
}

namespace {

void stored(const Request& request, const QJsonObject& reply) {
    auto user = VazAvaVud::defaultObj().userModel();
    if (!user)
        return;
    user->setTel(request.tel);
    user->setCountryCode(request.countryCode);
    const QJsonObject data = reply.value(QLatin1String("data")).toObject();
    const QString token = RV::rawText(data, QStringLiteral("token"));
    const QString tokenId = RV::rawText(data, QStringLiteral("token_id"));
    if (!token.isEmpty())
        user->setToken(token);
    if (!tokenId.isEmpty())
        user->setToken_id(tokenId);
    VazAvaVud::defaultObj().noteUserRecordEdited();
    VazAvaVud::defaultObj().getUserInfo();
}

} // namespace

void submit(const Request& request, bool isMust, std::weak_ptr<const void> alive,
            std::function<void()> succeeded) {
    if (request.tel.isEmpty() || request.countryCode.isEmpty() ||
        request.countryCode == QStringLiteral("选择地区") || request.captcha.isEmpty()) {
        Tools::showToast(QStringLiteral("请检查是否输入完整？"));
        return;
    }
    const QJsonObject dic{{"country_code", request.countryCode},
                          {"mobile", request.tel},
                          {"captcha", request.captcha},
                          {"is_must", isMust ? QStringLiteral("1") : QStringLiteral("0")}};
    auto answered = [request, alive, succeeded](const QJsonObject& reply) {
        const qint64 code = RV::code(reply);
        if (code == 400) {
            Tools::tipMessage(
                takeOverMessage(request.mode), QStringLiteral("提示"), QStringLiteral("确认"),
                QStringLiteral("取消"),
                [request, alive, succeeded] {
                    if (!alive.expired())
                        submit(request, true, alive, succeeded);
                },
                [] {});
            return;
        }
        if (code != 200)
            return;
        Tools::showToast(request.successToast);
        stored(request, reply);
        if (succeeded)
            succeeded();
    };
    auto& api = QZRequestManager::manger();
    if (request.mode == Mode::Bind)
        api.userBindTelWithDataDic(dic, answered, [](const kit::HttpError&) {});
    else
        api.userUpdateTelWithDataDic(dic, answered, [](const kit::HttpError&) {});
}

} // namespace PhoneBinding
