// One section of a catalogue page: a titled block of titles shown as a horizontal card block or
// a three-column grid, with the height of the row that shows it.
#pragma once

#include "model/MediaModel.h"

#include <QJsonObject>
#include <QString>

#include <memory>
#include <vector>

namespace model {

struct HomeChildCellModel {
    QString title;
    std::vector<MediaModelPtr> dataArray; // empty when the reply had no titles
    bool isHor = false;                   // horizontal card layout
    bool hasAd = false;
    float cellHeight = 0; // row height in points
    quint64 childCellLines = 0;
    quint64 cateIndex = 0; // index of the category page (set by the page)
    QString show_id;
    QString pid;
    QString tag;
    quint64 parent_id = 0; // non-zero for horizontal sections
    QJsonObject ad_info;   // routing payload of the section's advertisement
    QString type_pic;

    // A new section from one section dictionary; the row height is computed for a screen
    // `screenWidth` points wide.
    static std::shared_ptr<HomeChildCellModel> initChildCellModelwithDic(const QJsonObject& dic,
                                                                         double screenWidth);
    // The same on the main screen's width (mainScreenWidth()).
    static std::shared_ptr<HomeChildCellModel> initChildCellModelwithDic(const QJsonObject& dic);
};

using HomeChildCellModelPtr = std::shared_ptr<HomeChildCellModel>;

} // namespace model
