// The backend's user-centre operations: the exchange centre (offers, exchanges, records), the
// picture upload and the feedback types, reports and history.
#include "BackendApi.h"

#include <QDateTime>

namespace backend {

namespace {

ApiReply okWith(const QJsonValue& data) {
    ApiReply r;
    r.data = data;
    return r;
}

ApiReply failWith(int code, const QString& msg) {
    ApiReply r;
    r.code = code;
    r.msg = msg;
    return r;
}

// Numbers and texts both come back as text, so an id of 3 matches one of "3". A missing key gives
// an empty string.
QString param(const QJsonObject& o, const char* key) {
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isDouble() ? QString::number(v.toDouble()) : v.toString();
}

// Falls back to `def` for a missing value, text that is no whole number, zero and negatives:
// "abc", "0" and 2.5 all give `def`.
int positive(const QJsonObject& o, const char* key, int def) {
    bool good = false;
    const int v = param(o, key).toInt(&good);
    return good && v > 0 ? v : def;
}

// Counts back from a fixed moment, not from the clock, so the sample records carry the same times
// on each run: stamp(3600) is "2026-12-13 09:00".
QString stamp(qint64 secondsAgo) {
    return QDateTime(QDate(2026, 12, 13), QTime(10, 0))
        .addSecs(-secondsAgo)
        .toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

// An offer as the client sees it: without the picture its exchange grants.
QJsonObject publicOffer(QJsonObject offer) {
    // `offer` is a copy, so the configuration keeps the picture for getShareVip to hand out.
    offer.remove(QStringLiteral("result_pic"));
    return offer;
}

} // namespace

// Sets the shared count and puts each known user back to -1, so even those who have spent
// invitations follow the new number. Clamping at 0 keeps negative values free for that marker.
void BackendApi::setInvitations(int count) {
    std::lock_guard lock(m_mutex);
    m_invitations = std::max(0, count);
    for (auto& [id, state] : m_state)
        state.invitations = -1;
}

// An unknown path gives an empty array, which cannot be mistaken for a picture because the upload
// operation refuses empty ones.
QByteArray BackendApi::uploadedPicture(const QString& path) const {
    std::lock_guard lock(m_mutex);
    const auto it = m_uploads.find(path);
    return it != m_uploads.end() ? it->second : QByteArray();
}

// A negative count means the user has none of their own yet. With a shared count of 12, a state of
// -1 gives 12, while 0 stays 0: that user has spent everything.
int BackendApi::invitationsOf(const UserState& state) const {
    return state.invitations < 0 ? m_invitations : state.invitations;
}

// Each user starts with 35 exchange records (one page of 30 and five more) and a feedback
// history with an answered report, an unanswered one and one whose text holds \u escapes.
void BackendApi::seedUserCentre(UserState& state, const QString& base) {
    // The flag is saved with the user, so a restored user does not get the samples a second time.
    if (state.seeded)
        return;
    state.seeded = true;
    // Runs from the newest record to the oldest: i = 0 is number DH20261035, three days back, and
    // i = 34 is DH20261001, 105 days back. Every third record, from the first on, is a six-month
    // one for 10 invitations; the rest are one month for 3.
    for (int i = 0; i < 35; ++i) {
        const int months = i % 3 == 0 ? 6 : 1;
        state.orders.append(QJsonObject{
            {"share_title",
             months == 6 ? QStringLiteral("半年特权会员") : QStringLiteral("1个月特权会员")},
            {"order_cont", QStringLiteral("使用%1个邀请人数兑换%2个月特权会员")
                               .arg(months == 6 ? 10 : 3)
                               .arg(months)},
            {"order_num", QStringLiteral("DH2026%1").arg(1000 + 35 - i)},
            {"add_time", stamp(qint64(i + 1) * 86400 * 3)},
            {"order_pic", base + QStringLiteral("/static/icon/vip%1.png").arg(months)}});
    }
    // This replaces the whole list, so seeding has to come before a user's first own report is
    // added. Status 1 goes with an empty answer, 2 with a filled one.
    state.feedbacks = QJsonArray{
        QJsonObject{{"id", "3"},
                    {"status", 1},
                    {"tag_name", QStringLiteral("缓存问题")},
                    {"add_time", stamp(3600)},
                    {"feed_cont", QStringLiteral("缓存到一半就停了，重新开始也没有进度。")},
                    {"feed_back", ""},
                    {"save_time", ""}},
        QJsonObject{{"id", "2"},
                    {"status", 2},
                    {"tag_name", QStringLiteral("播放问题")},
                    {"add_time", stamp(86400 * 2)},
                    {"feed_cont", QStringLiteral("\\u64ad\\u653e\\u5361\\u987f\\uff0c"
                                                 "\\u753b\\u9762\\u4e0d\\u52a8\\u3002")},
                    {"feed_back", QStringLiteral("\\u5df2\\u4fee\\u590d\\uff0c"
                                                 "\\u8bf7\\u5237\\u65b0\\u91cd\\u8bd5\\u3002")},
                    {"save_time", stamp(86400)}},
        QJsonObject{{"id", "1"},
                    {"status", 2},
                    {"tag_name", QStringLiteral("功能建议")},
                    {"add_time", stamp(86400 * 9)},
                    {"feed_cont",
                     QStringLiteral("希望可以增加倍速播放和夜间模式，晚上看剧的时候屏幕太亮了。")},
                    {"feed_back", QStringLiteral("感谢您的建议！倍速播放已经上线，"
                                                 "夜间模式正在开发中，敬请期待。")},
                    {"save_time", stamp(86400 * 8)}}};
}

// Returns nullopt when the path is none of those handled here, which is distinct from a failure
// reply. It takes no lock although it reads and changes m_state and m_uploads, so the caller must
// hold m_mutex.
std::optional<ApiReply> BackendApi::userCentre(const ApiCall& call, const QString& user,
                                               const QJsonObject& config, const QString& base) {
    const QString& path = call.path;
    const QJsonObject& p = call.params;
    // An empty `user` means nobody is logged in, and each operation decides what that gets. For
    // anyone else the lookup creates the state if there is none.
    UserState* s = user.isEmpty() ? nullptr : &m_state[user];
    const QJsonArray offers = config.value(QLatin1String("share_exchange")).toArray();

    if (path == QLatin1String("/App/UserInfo/shareExchange")) {
        QJsonArray list;
        for (const QJsonValue& offer : offers)
            list.append(publicOffer(offer.toObject()));
        return okWith(QJsonObject{{"share_num", QString::number(s ? invitationsOf(*s) : 0)},
                                  {"share_exchange", list}});
    }
    if (path == QLatin1String("/App/UserInfo/getShareVip")) {
        if (!s)
            return failWith(401, QStringLiteral("请先登录"));
        seedUserCentre(*s, base);
        for (const QJsonValue& v : offers) {
            const QJsonObject offer = v.toObject();
            if (param(offer, "id") != param(p, "share_id"))
                continue;
            const int need = param(offer, "share_set_num").toInt();
            // The first exchange turns the shared count into the user's own: with -1 stored, 12
            // shared and 10 needed, `have` is 12 and 2 is stored. Having exactly the number needed
            // is enough and leaves 0.
            const int have = invitationsOf(*s);
            if (have < need)
                return failWith(400, QStringLiteral("邀请人数不足"));
            s->invitations = have - need;
            const int months = param(offer, "share_set_time").toInt();
            // Counted from the same fixed day as the samples: six months give 2027-06-13. The
            // record's add_time below uses the real clock.
            const QString vipTime =
                QDate(2026, 12, 13).addMonths(months).toString(QStringLiteral("yyyy-MM-dd"));
            s->orders.prepend(QJsonObject{
                {"share_title", param(offer, "share_name")},
                {"order_cont",
                 QStringLiteral("使用%1个邀请人数兑换%2个月特权会员").arg(need).arg(months)},
                {"order_num", QStringLiteral("DH%1").arg(nextId())},
                {"add_time",
                 QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"))},
                {"order_pic", param(offer, "share_set_pic")}});
            return okWith(QJsonObject{
                {"activity",
                 QJsonObject{{"activity_pic", param(offer, "result_pic")},
                             {"vip_time", QStringLiteral("有效期至%1").arg(vipTime)},
                             {"close_pic", base + QStringLiteral("/static/icon/vip_close.png")}}}});
        }
        return failWith(400, QStringLiteral("兑换项目不存在"));
    }
    if (path == QLatin1String("/App/UserInfo/getShareOrderList")) {
        QJsonArray all;
        if (s) {
            seedUserCentre(*s, base);
            all = s->orders;
        }
        const int pageNo = positive(p, "page", 1);
        // A page holds at most 100 records, whatever the client asks for.
        const int limit = std::min(positive(p, "limit", 30), 100);
        QJsonArray list;
        // With 35 records and a limit of 30, page 2 covers indexes 30 to 34. The 64-bit products
        // keep a huge page number from overflowing; a page past the end gives an empty list, with
        // listCount still the full total.
        for (qint64 i = qint64(pageNo - 1) * limit; i < all.size() && i < qint64(pageNo) * limit;
             ++i)
            list.append(all.at(i));
        return okWith(QJsonObject{{"list", list}, {"listCount", static_cast<int>(all.size())}});
    }
    if (path == QLatin1String("/App/UserInfo/upload")) {
        if (!s)
            return failWith(401, QStringLiteral("请先登录"));
        if (call.uploadBytes.isEmpty())
            return failWith(400, QStringLiteral("图片为空"));
        // The key has no base URL, and restoreState refuses a file whose upload keys do not start
        // with this folder, so the two must change together.
        const QString name = QStringLiteral("/static/upload/%1.png").arg(nextId());
        m_uploads[name] = call.uploadBytes;
        return okWith(QJsonObject{{"url_pic", base + name}});
    }
    if (path == QLatin1String("/App/Help/feedTag"))
        return okWith(config.value(QLatin1String("feed_tags")));
    if (path == QLatin1String("/App/FeedInfo/addInfo")) {
        // Tested before the login, so blank text gets 400 even when nobody is logged in.
        if (param(p, "feed_cont").trimmed().isEmpty())
            return failWith(400, QStringLiteral("请填写反馈内容"));
        if (!s)
            return failWith(401, QStringLiteral("请先登录"));
        seedUserCentre(*s, base);
        // Stays empty when no tag has the id sent; the report is accepted all the same.
        QString tagName;
        for (const QJsonValue& tag : config.value(QLatin1String("feed_tags")).toArray())
            if (param(tag.toObject(), "id") == param(p, "tag_id"))
                tagName = param(tag.toObject(), "tag_name");
        QJsonObject report{
            {"id", nextId()},
            {"status", 1},
            {"tag_name", tagName},
            {"add_time", QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"))},
            {"feed_back", ""},
            {"save_time", ""}};
        // Fields the client left out are stored as empty texts, so each report has all five keys.
        for (const char* key : {"feed_cont", "feed_pic", "contact_number", "vod_id", "feed_url"})
            report.insert(QLatin1String(key), param(p, key));
        s->feedbacks.prepend(report);
        return okWith(QJsonValue(QJsonValue::Undefined));
    }
    if (path == QLatin1String("/App/FeedInfo/feedHistory")) {
        // Without a login this is an empty history, not the 401 that sending a report gets.
        if (!s)
            return okWith(QJsonArray());
        seedUserCentre(*s, base);
        return okWith(s->feedbacks);
    }
    return std::nullopt;
}

} // namespace backend
