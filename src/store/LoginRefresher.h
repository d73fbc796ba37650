// What the local chores need from the layers above the store, handed in at start so that the
// store depends on neither the application controller, the API client nor the downloads.
#pragma once

#include "model/UserModel.h"

namespace store {

// The refresh after a device login: the application controller implements it (its user
// information request and its batch of start-up requests, both through the API client) and
// sets it with LocalDBManager::setLoginRefresher() at start.
class LoginRefresher {
public:
    virtual ~LoginRefresher() = default;
    virtual void getUserInfo() {}
    virtual void initNetData() {}
    // After sign-out: the controller takes the fresh user record and empties its payment list.
    virtual void userModelReplaced(const model::UserModelPtr& /*fresh*/) {}
};

} // namespace store
