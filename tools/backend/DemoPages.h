// The web pages the demo catalogue links to (privacy policy, invitation), as small HTML
// documents. Their content starts below the floating back button of the full-screen page.
#pragma once

#include <QString>

namespace backend {

// The top margin every page keeps free for the back button, in CSS pixels.
constexpr int kPageTopMargin = 96;

QString privacyPage();
// The invitation page; `uid` (from the link, may be empty) is shown as the invitation code.
QString sharePage(const QString& uid);

} // namespace backend
