// The table of routable screens.
#include "app/RoutableScreens.h"

namespace RoutableScreens {

// Holds the fixed list of screen names with the fields allowed on each, and looks entries up by
// exact, case-sensitive name. The table is built on the first call and not changed afterwards, so
// references and Entry pointers handed out stay valid until the program exits.
const std::vector<Entry>& all() {
    static const std::vector<Entry> table = {
        {QStringLiteral("MediaPlaySubViewController"), {QStringLiteral("mediaId")}},
        {QStringLiteral("SpecialViewController"), {}},
        {QStringLiteral("SpecialDetailViewController"),
         {QStringLiteral("dataDic"), QStringLiteral("qztitle")}},
        {QStringLiteral("NewShareIndexViewController"), {}},
        {QStringLiteral("SiftViewController"),
         {QStringLiteral("pid"), QStringLiteral("areaTitle"), QStringLiteral("areaValue")}},
        {QStringLiteral("MediaListHorViewController"),
         {QStringLiteral("parent_id"), QStringLiteral("vctitle")}},
        {QStringLiteral("UserCenterViewController"), {}},
        {QStringLiteral("BindChangeTelDViewController"), {}},
        {QStringLiteral("PlayFeedBackViewController"), {}},
        {QStringLiteral("PrivacyViewController"), {}},
        {QStringLiteral("ChangeNickNameViewController"), {QStringLiteral("vcTitle")}},
        {QStringLiteral("ExchangeViewController"), {}},
        {QStringLiteral("ActivityInfoDetailViewController"), {}},
        {QStringLiteral("EventViewController"), {QStringLiteral("loadUrl")}},
        // Takes no values: it reads the download manager.
        {QStringLiteral("MyCacheMediaHomeViewController"), {}},
    };
    // An empty field list still makes a screen routable; it only means that no values are
    // accepted. Field spelling matters too: one screen lists vctitle, another vcTitle.
    return table;
}

const Entry* find(const QString& name) {
    for (const Entry& entry : all())
        if (entry.name == name)
            return &entry;
    // Callers must test for nullptr before reading the fields.
    return nullptr;
}

} // namespace RoutableScreens
