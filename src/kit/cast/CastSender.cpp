// Out-of-line destructors and the do-nothing default reports of the casting interfaces.
#include "kit/cast/CastSender.h"

namespace kit {

// The destructors are virtual, so an implementation held through a pointer to its interface is
// destroyed whole. The reports have empty bodies rather than being pure, so a delegate overrides
// just those it needs and the senders need check only for a null delegate.
CastReceiver::~CastReceiver() = default;
CastBrowserDelegate::~CastBrowserDelegate() = default;
void CastBrowserDelegate::castBrowserFound(const std::vector<CastReceiverPtr>&) {}
void CastBrowserDelegate::castBrowserError(const CastError&) {}
CastBrowser::~CastBrowser() = default;
CastConnectionDelegate::~CastConnectionDelegate() = default;
void CastConnectionDelegate::castConnected(const CastReceiverPtr&) {}
void CastConnectionDelegate::castDisconnected(const CastReceiverPtr&) {}
void CastConnectionDelegate::castConnectionError(const CastError&) {}
CastConnection::~CastConnection() = default;
CastPlayerDelegate::~CastPlayerDelegate() = default;
// Takes a plain unsigned, so values outside CastStatus also end here quietly.
void CastPlayerDelegate::castPlayerStatus(unsigned) {}
void CastPlayerDelegate::castPlayerProgress(const CastProgress&) {}
void CastPlayerDelegate::castPlayerError(const CastError&) {}
CastPlayer::~CastPlayer() = default;
CastSender::~CastSender() = default;

} // namespace kit
