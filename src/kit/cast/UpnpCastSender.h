// The casting sender over UPnP/DLNA (GUPnP on Qt's glib loop): a control point for media renderers
// on each interface the setting "cast.interfaces" names, and nowhere else. With no interface named
// the device list stays empty and nothing is sent. A renderer is listed only when its description
// and both control URLs (AVTransport, RenderingControl) lie in the subnet of the interface where it
// was found.
#pragma once

#include "kit/cast/CastSender.h"
#include "kit/cast/UpnpSupport.h"

#include <QStringList>

namespace kit {

// A renderer as found on one interface.
class UpnpCastReceiver final : public CastReceiver {
public:
    QString displayName() const override { return name; }

    QString name; // plain text, at most 64 characters
    QString udn;
    QString address; // the renderer's IPv4 address (its description's host)
    upnp::InterfaceAddress iface;
    upnp::Ref<GUPnPControlPoint> controlPoint; // keeps byebye messages coming while connected
    upnp::Ref<GUPnPServiceProxy> transport;
    upnp::Ref<GUPnPServiceProxy> rendering;
};

class UpnpCastBrowser final : public CastBrowser {
public:
    UpnpCastBrowser();
    ~UpnpCastBrowser() override;

    // Reads "cast.interfaces" (an array of names, or one text with names split by commas or
    // spaces) each time.
    void startSearch() override;
    void stopSearch() override;

    // The interfaces that have a UPnP context now.
    QStringList contextInterfaces() const;
    // The interface names of the setting.
    static QStringList configuredInterfaces();
    // A friendly name as shown: control characters become spaces, at most 64 characters.
    static QString cleanName(const QString& name);

    struct Search; // one context and control point

private:
    void deviceAvailable(Search& search, GUPnPDeviceProxy* proxy);
    void deviceUnavailable(GUPnPDeviceProxy* proxy);
    void report();

    std::shared_ptr<int> m_life = std::make_shared<int>(0); // callbacks posted hold it weakly
    std::vector<std::unique_ptr<Search>> m_searches;
    std::vector<std::shared_ptr<UpnpCastReceiver>> m_found;
};

class UpnpCastSender final : public CastSender {
public:
    std::unique_ptr<CastBrowser> createBrowser() override;
    std::unique_ptr<CastConnection> createConnection() override;
    std::unique_ptr<CastPlayer> createPlayer() override;
};

} // namespace kit
