// The refresh after a device login, as the local chores ask it of the application controller.
#pragma once

#include "store/LoginRefresher.h"

class VazAvaVudLoginRefresher : public store::LoginRefresher {
public:
    void getUserInfo() override;
    void initNetData() override;
    void userModelReplaced(const model::UserModelPtr& fresh) override;
};
