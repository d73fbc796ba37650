// A message request for the WeChat platform interface: a web page or an image, sent as a media
// message to a chat or to the moments timeline.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

namespace kit {

struct WeChatMessage {
    enum class Kind { WebPage, Image };
    // The platform's scenes; anything the sender does not choose is a chat.
    enum class Scene { Session = 0, Timeline = 1 };

    Kind kind = Kind::WebPage;
    Scene scene = Scene::Session;
    bool bText = false; // a media message, never a plain text one
    QString title;
    QString description;
    QImage thumbnail;
    QString webpageUrl; // WebPage
    QByteArray imageData; // Image: JPEG bytes
};

} // namespace kit
