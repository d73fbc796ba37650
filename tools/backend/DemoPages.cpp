// The demo pages: one layout, the text of each page.
#include "DemoPages.h"

namespace backend {

namespace {

// The title is escaped here but the body goes in as raw HTML, so callers must escape outside text
// in it themselves. The body is filled in last, so a "%1" inside it stays as typed; a title
// holding such a marker would be filled by the later calls.
QString page(const QString& title, const QString& body) {
    return QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><meta name=\"viewport\" "
                          "content=\"width=device-width\"><title>%1</title></head>"
                          "<body style=\"font-family:sans-serif;margin:0;padding:%2px 16px 16px;"
                          "color:#333\">%3</body></html>")
        .arg(title.toHtmlEscaped())
        .arg(kPageTopMargin)
        .arg(body);
}

} // namespace

QString privacyPage() {
    return page(QStringLiteral("Privacy Policy"),
                QStringLiteral("<h2 style=\"margin-top:0\">Velmora影视隐私政策</h2>"
                               "<p>我们只收集提供服务所必需的信息，不会向第三方出售您的个人信息。</p>"
                               "<p>您可以随时在设置中清理缓存。</p>"));
}

QString sharePage(const QString& uid) {
    QString body = QStringLiteral(
        "<h2 style=\"margin-top:0\">邀请好友 一起追剧</h2>"
        "<p>把Velmora影视分享给好友：好友安装并登录后，你们都能获得会员奖励。</p>"
        "<p>邀请越多，兑换中心可换的会员越久。</p>");
    // Without a code the whole line is left out. The escaping happens here because page() inserts
    // the body unchanged.
    if (!uid.isEmpty())
        body += QStringLiteral("<p>你的邀请码：<b>%1</b></p>").arg(uid.toHtmlEscaped());
    return page(QStringLiteral("邀请好友"), body);
}

} // namespace backend
