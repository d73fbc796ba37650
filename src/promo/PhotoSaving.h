// The photo-library rule of the share screens: save at once when access is authorised; ask when
// not yet asked (the answer is taken on the main queue) and save unless it is restricted or
// denied; otherwise show the alert that leads to the system settings.
#pragma once

#include <functional>

namespace PhotoSaving {

void saveWithAuthorization(std::function<void()> save);
// "无法访问相册" with its "去设置" and "不允许" buttons.
void showPermissionAlert();

} // namespace PhotoSaving
