// The refresh after a device login, and the hand-over of the fresh record at sign-out.
#include "app/VazAvaVudLoginRefresher.h"

#include "app/VazAvaVud.h"

#include <QJsonArray>

void VazAvaVudLoginRefresher::getUserInfo() {
    VazAvaVud::defaultObj().getUserInfo();
}

void VazAvaVudLoginRefresher::initNetData() {
    VazAvaVud::defaultObj().initNetData();
}

void VazAvaVudLoginRefresher::userModelReplaced(const model::UserModelPtr& fresh) {
    VazAvaVud& controller = VazAvaVud::defaultObj();
    controller.setUserModel(fresh);
    controller.setPayDataArray(QJsonArray());
}
