// SiftModel: one entry of a filter condition row: the row it belongs to, its shown text, the value
// sent when it is chosen and whether it is the row's choice. The row kinds, in display order, and
// the keys their entries use.
#pragma once

#include <QJsonObject>
#include <QString>

#include <array>
#include <memory>

struct SiftRowKind {
    QString rowKey;   // key of the row in a column's filter data
    QString textKey;  // entry key of the shown text
    QString valueKey; // entry key of the value; also the request field it feeds
};

struct SiftModel {
    QString subTitle;
    QString title;
    QString value;
    bool selected = false;

    // The four known row kinds in display order: type, area, year, play.
    static const std::array<SiftRowKind, 4>& rowKinds();
    // The kind of `rowKey`, or nullptr for an unknown key.
    static const SiftRowKind* kindOf(const QString& rowKey);
    // An entry of row `subTitle`; both texts are empty for an unknown row key.
    static std::shared_ptr<SiftModel> initWithDic(const QJsonObject& dic, const QString& subTitle);
};

using SiftModelPtr = std::shared_ptr<SiftModel>;

// The fields of one filter request, each sent under its own name.
struct SiftConditionModel {
    QString page = QStringLiteral("1");
    QString limit = QStringLiteral("30");
    QString pid;
    QString area_val;
    QString type_val;
    QString year_val;
    QString play_val;

    QJsonObject parameters() const {
        return QJsonObject{{"page", page},         {"limit", limit},       {"pid", pid},
                           {"area_val", area_val}, {"type_val", type_val}, {"year_val", year_val},
                           {"play_val", play_val}};
    }
    // The field a row key feeds, or nullptr for an unknown key.
    QString* fieldFor(const QString& rowKey);
};
