// VazAvaVud: the activity pop-ups (stored list, show counts per day window, the filter and the
// run of pop-ups one after another) and the other full-screen overlays.
//
// A stored list holding one ended record is not used at all: the fresh reply is shown instead.
// Two faults of the original rules are mended here:
// - A day window the backend reports as already past ("today_time" earlier than now, or
//   missing) no longer disables the per-day cap: the window end is carried forward in whole
//   days from the backend's value (or to the next local midnight without one), so showings
//   within a day keep counting.
// - Show counts are kept only for the activities of the current list, so the stored counts do
//   not grow with every campaign the backend ever listed.
#include "app/VazAvaVud.h"

#include "app/ActivityAlertDeleage.h"
#include "app/AppOverlayPresenter.h"
#include "app/OverlayPresenter.h"
#include "kit/core/Settings.h"
#include "kit/ui/ViewController.h"
#include "model/ReplyValue.h"
#include "util/Tools.h"

#include <QDateTime>
#include <QSet>
namespace {

const QString kActivityCacheData = QStringLiteral("activityCacheData");
const QString kActivityShowCounts = QStringLiteral("activityShowCounts");
constexpr std::int64_t kDaySeconds = 24 * 60 * 60;

// Backend numbers are read by their integer reading; a negative one counts as 0.
std::int64_t number(const QJsonObject& item, const QString& key) {
    return std::max<std::int64_t>(0, model::ReplyValue::integer(item, key));
}

std::int64_t storedNumber(const QJsonObject& counts, const QString& key) {
    return std::max<std::int64_t>(0, model::ReplyValue::integer(counts, key));
}

QString idOf(const QJsonObject& record) { return model::ReplyValue::text(record, "id"); }
QString timeKey(const QString& id) { return id + QStringLiteral("time"); }

// The end of the day window that holds `now`: the backend's value when it is still ahead, else
// that value moved forward by whole days past now, else (no value) the next local midnight.
std::int64_t dayWindowEnd(std::int64_t today, std::int64_t now) {
    if (today >= now)
        return today;
    if (today > 0)
        return today + ((now - today) / kDaySeconds + 1) * kDaySeconds;
    const QDateTime local = QDateTime::fromSecsSinceEpoch(now);
    return QDateTime(local.date().addDays(1), QTime(0, 0)).toSecsSinceEpoch();
}

// The pop-up's delegate: forwards to the controller while it exists.
class ActivityDelegate final : public ActivityAlertDeleage {
public:
    explicit ActivityDelegate(VazAvaVud* owner) : m_owner(owner) {}
    void activityAlertCloseClicked() override { m_owner->activityAlertCloseClicked(); }

private:
    VazAvaVud* m_owner;
};

} // namespace

void VazAvaVud::setOverlayPresenter(std::shared_ptr<OverlayPresenter> presenter) {
    m_overlayPresenter = std::move(presenter);
}

QJsonArray VazAvaVud::activityCacheArray() {
    m_activityCacheArray = kit::Settings::standard().array(kActivityCacheData);
    const std::int64_t now = Tools::getNowTimestamp();
    for (const QJsonValue& value : m_activityCacheArray)
        if (number(value.toObject(), "end_time") < now)
            return {};
    return m_activityCacheArray;
}

void VazAvaVud::setActivityCacheArray(const QJsonArray& list) {
    m_activityCacheArray = list;
    persist(kActivityCacheData, list);
    // Counts of activities the backend no longer lists would pile up in the settings for ever.
    QSet<QString> current;
    for (const QJsonValue& value : list) {
        const QString id = idOf(value.toObject());
        current << id << timeKey(id);
    }
    const QJsonObject counts = activityShowCountDic();
    QJsonObject kept;
    for (auto it = counts.begin(); it != counts.end(); ++it) {
        if (current.contains(it.key()))
            kept.insert(it.key(), it.value());
    }
    if (kept.size() != counts.size())
        setActivityShowCountDic(kept);
}

QJsonObject VazAvaVud::activityShowCountDic() {
    m_activityShowCountDic = kit::Settings::standard().object(kActivityShowCounts);
    return m_activityShowCountDic;
}

void VazAvaVud::setActivityShowCountDic(const QJsonObject& counts) {
    m_activityShowCountDic = counts;
    persist(kActivityShowCounts, counts);
}

QJsonArray VazAvaVud::reloadActivityDataWithArray(const QJsonArray& list) {
    QJsonArray shown;
    for (const QJsonValue& value : list) {
        const QJsonObject record = value.toObject();
        const std::int64_t now = Tools::getNowTimestamp();
        const QString id = idOf(record);
        const std::int64_t limit = number(record, "show_num");
        const std::int64_t end = number(record, "end_time");
        QJsonObject counts = activityShowCountDic();
        std::int64_t count = storedNumber(counts, id);
        const std::int64_t dayEnd = storedNumber(counts, timeKey(id));
        if (dayEnd < now) {
            // A new day window (or the first sight of this activity): start counting again.
            counts.insert(id, QStringLiteral("0"));
            counts.insert(timeKey(id),
                          QString::number(dayWindowEnd(number(record, "today_time"), now)));
            setActivityShowCountDic(counts);
            count = 0;
        }
        if (end >= now && count < limit)
            shown.append(record);
    }
    return shown;
}

void VazAvaVud::setActivityShowCountDataWithDic(const QJsonObject& record) {
    const std::int64_t now = Tools::getNowTimestamp();
    const QString id = idOf(record);
    QJsonObject counts = activityShowCountDic();
    const std::int64_t count = storedNumber(counts, id);
    const bool windowPassed = storedNumber(counts, timeKey(id)) < now;
    counts.insert(id, QString::number(windowPassed ? 1 : count + 1));
    counts.insert(timeKey(id), QString::number(dayWindowEnd(number(record, "today_time"), now)));
    setActivityShowCountDic(counts);
}

void VazAvaVud::startIndexActivityAlertWithCurVc(kit::ui::ViewController* curVc,
                                                 const QJsonArray& dataArray) {
    m_curActivityIndex = 0;
    m_activityDataArray = dataArray;
    if (dataArray.isEmpty())
        return;
    m_activityCurVc = curVc ? curVc->weak_from_this() : std::weak_ptr<kit::ui::ViewController>();
    alertActivityViewWithDataDic(dataArray.at(0).toObject(), curVc);
    m_curActivityIndex = 1;
}

void VazAvaVud::activityAlertCloseClicked() {
    if (m_curActivityIndex >= m_activityDataArray.size())
        return;
    // The run ends with its screen: a pop-up is never put on a screen that has gone.
    auto curVc = m_activityCurVc.lock();
    if (!curVc)
        return;
    const QJsonObject record = m_activityDataArray.at(m_curActivityIndex).toObject();
    ++m_curActivityIndex;
    alertActivityViewWithDataDic(record, curVc.get());
}

void VazAvaVud::alertActivityViewWithDataDic(const QJsonObject& record,
                                             kit::ui::ViewController* curVc) {
    if (!m_activityDelegate)
        m_activityDelegate = std::make_shared<ActivityDelegate>(this);
    presenterOf(m_overlayPresenter).presentActivityAlert(record, curVc, m_activityDelegate);
    setActivityShowCountDataWithDic(record);
}

void VazAvaVud::alertWithUrl(const QString& imageUrl, const QString& btnUrl,
                             const QString& vipTime, kit::ui::ViewController* curVc) {
    presenterOf(m_overlayPresenter).presentPrivilegeAlert(imageUrl, btnUrl, vipTime, curVc);
}

void VazAvaVud::alertVersionAlertViewWithDataDic(const QJsonObject& data) {
    presenterOf(m_overlayPresenter).presentVersionAlert(data);
}

void VazAvaVud::alertVipExpireViewWithCurVc(kit::ui::ViewController* curVc) {
    presenterOf(m_overlayPresenter).presentVipExpire(curVc);
}
