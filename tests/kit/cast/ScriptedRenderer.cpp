// The scripted renderer: SSDP announcements, its description and SOAP answers, on one thread.
#include "ScriptedRenderer.h"

#include "CastTestNet.h"

#include "kit/core/Clock.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

namespace cast_test {

namespace {

// One accepted connection, used by the renderer's thread alone. Held answers refer to it by its
// fd, not by its place in the vector, which changes as others are erased.
struct Conn {
    int fd = -1;
    // Bytes received but not yet handled, perhaps part of a request or several of them.
    std::string in;
    // Reply bytes the socket has not taken yet; while there are some, run() also polls for
    // POLLOUT.
    std::string out;
    // Marks the connection for closing at the end of the round, so that indexes stay valid until
    // then.
    bool done = false;
};

std::string lower(std::string s) {
    // Through unsigned char, since std::tolower is undefined for the negative values a plain char
    // can hold.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

// The text between the first `open` and the next `close` after it. Empty when either is missing,
// which callers can't tell from an empty element.
std::string between(const std::string& text, const std::string& open, const std::string& close) {
    const auto at = text.find(open);
    if (at == std::string::npos)
        return {};
    const auto end = text.find(close, at + open.size());
    return end == std::string::npos ? std::string()
                                    : text.substr(at + open.size(), end - at - open.size());
}

std::string xmlUnescape(std::string s) {
    // "&amp;" must come last: "&amp;lt;" then gives "&lt;", where the other order would go on and
    // make it "<".
    const std::pair<const char*, const char*> entities[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};
    // The search goes on one past each replacement, so a "&" just produced isn't read again:
    // "&amp;amp;" becomes "&amp;".
    for (const auto& [from, to] : entities)
        for (auto at = s.find(from); at != std::string::npos; at = s.find(from, at + 1))
            s.replace(at, std::strlen(from), to);
    return s;
}

std::string xmlEscape(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string hms(unsigned s) {
    char text[32];
    // For example 3725 seconds gives "1:02:05"; the hours have no leading zero.
    std::snprintf(text, sizeof text, "%u:%02u:%02u", s / 3600, s / 60 % 60, s % 60);
    return text;
}

// The reverse of hms(): "0:01:30" gives 90. Parts that can't be read stay zero, so an empty text
// gives 0.
unsigned seconds(const std::string& text) {
    unsigned h = 0, m = 0, s = 0;
    std::sscanf(text.c_str(), "%u:%u:%u", &h, &m, &s);
    return h * 3600 + m * 60 + s;
}

// Our address as some renderers echo it: the scheme in capitals, the path's letters of "cast"
// and its dots percent-encoded.
QString reescaped(const QString& uri) {
    QString out = uri;
    if (out.startsWith(QLatin1String("http://")))
        out.replace(0, 4, QStringLiteral("HTTP"));
    out.replace(QLatin1String("/cast/"), QLatin1String("/%63%61%73%74/"));
    // Only dots after the last slash are encoded, so those of the host stay: ".../cast/ab.mp4"
    // becomes ".../%63%61%73%74/ab%2Emp4".
    const qsizetype slash = out.lastIndexOf(QLatin1Char('/'));
    return out.left(slash) + out.mid(slash).replace(QLatin1Char('.'), QLatin1String("%2E"));
}

std::string http(int status, const std::string& body) {
    return "HTTP/1.1 " + std::to_string(status) + (status == 200 ? " OK" : " Error") +
           "\r\nContent-Type: text/xml; charset=\"utf-8\"\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

} // namespace

// Opens the listener, the multicast socket and the wake pipe, and starts the thread only when all
// of them work. After a failure no thread runs, and the destructor just closes what was opened.
ScriptedRenderer::ScriptedRenderer(Options options) : m_options(std::move(options)) {
    if (!listen())
        return;
    const QByteArray address = netAddress().toLatin1();
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, address.constData(), &local.sin_addr);
    m_udp = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    // Serves both options: looped back, the announcements reach listeners on this same host, and
    // with a TTL of 1 they don't leave the link.
    const int one = 1;
    ::setsockopt(m_udp, IPPROTO_IP, IP_MULTICAST_LOOP, &one, sizeof one);
    ::setsockopt(m_udp, IPPROTO_IP, IP_MULTICAST_TTL, &one, sizeof one);
    if (::bind(m_udp, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        ::setsockopt(m_udp, IPPROTO_IP, IP_MULTICAST_IF, &local.sin_addr, sizeof local.sin_addr) !=
            0 ||
        ::pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        m_port = 0;
        return;
    }
    m_thread = std::thread([this] { run(); });
}

ScriptedRenderer::~ScriptedRenderer() {
    if (m_thread.joinable()) {
        // The stop goes in as a command so that the wake pipe ends the poll at once. Without a
        // thread nobody would run it, hence the joinable() check.
        onThread([this] { m_stop = true; });
        m_thread.join();
    }
    for (int fd : {m_listen, m_udp, m_wake[0], m_wake[1]})
        if (fd >= 0)
            ::close(fd);
}

// Binds to m_port and stores the port it got, so a later switchOn() comes back on the same port,
// with the same description address and UDN.
bool ScriptedRenderer::listen() {
    const QByteArray address = netAddress().toLatin1();
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(quint16(m_port));
    if (::inet_pton(AF_INET, address.constData(), &local.sin_addr) != 1)
        return false;
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    // Lets switchOn() bind the port again while connections of the earlier listener are still in
    // TIME_WAIT.
    const int one = 1;
    ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    socklen_t length = sizeof local;
    if (::bind(m_listen, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        ::listen(m_listen, 64) != 0 ||
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
        ::close(m_listen);
        // Both poll() and the destructor pass over a negative fd.
        m_listen = -1;
        return false;
    }
    m_port = ntohs(local.sin_port);
    return true;
}

// Runs `fn` on the renderer's thread and returns when it is done. That thread holds m_mutex
// meanwhile, so `fn` can change the state directly but must not lock it or call onThread() again.
// The thread must be running, and this must not be called from it, or the wait never ends.
void ScriptedRenderer::onThread(std::function<void()> fn) {
    std::unique_lock lock(m_mutex);
    m_commands.push_back(std::move(fn));
    // The count at which our command has run: with 5 run so far and 2 queued, ours included, it is
    // 7.
    const std::uint64_t wanted = m_commandsRun + m_commands.size();
    const char c = 0;
    (void)::write(m_wake[1], &c, 1);
    m_done.wait(lock, [&] { return m_commandsRun >= wanted; });
}

void ScriptedRenderer::switchOff(bool byebye) {
    // The byebye goes out first; then, seeing m_on false, run() closes all connections and drops
    // the held answers before this call returns.
    onThread([this, byebye] {
        if (byebye)
            announce("byebye");
        ::close(m_listen);
        m_listen = -1;
        m_on = false;
    });
}

void ScriptedRenderer::switchOn() {
    // Comes back as if freshly powered, stopped and without a track. The counters, the answer
    // delay and the silence are left as they were.
    onThread([this] {
        m_on = listen();
        m_state = "STOPPED";
        m_track.clear();
        m_position = m_duration = 0;
        announce("alive");
    });
}

void ScriptedRenderer::playForeign(const QString& uri, unsigned position, unsigned duration) {
    // Sets the state directly, with no SOAP action counted. Nothing is left to load, so the
    // position moves from the next GetPositionInfo on.
    onThread([=, this] {
        m_track = uri;
        m_state = "PLAYING";
        m_position = position;
        m_duration = duration;
        m_loadingLeft = 0;
    });
}

void ScriptedRenderer::setAnswerDelay(std::int64_t ms) {
    // Applies to requests handled from now on; answers already held keep the due time they were
    // given.
    onThread([this, ms] { m_answerDelayMs = ms; });
}

void ScriptedRenderer::stopAnswering() {
    // Requests are still read, carried out and counted; only their answers are held without end.
    onThread([this] { m_silent = true; });
}

// Held answers whose time has come but which run() hasn't moved to their connection yet. Those
// held by stopAnswering() are never due, so they don't count here.
int ScriptedRenderer::owed() const {
    std::lock_guard lock(m_mutex);
    const std::int64_t now = kit::nowMs();
    return int(
        std::count_if(m_held.begin(), m_held.end(), [&](const Held& h) { return h.dueMs <= now; }));
}

// The other part of the held answers: not due yet, those held by stopAnswering() included.
int ScriptedRenderer::waiting() const {
    std::lock_guard lock(m_mutex);
    return int(m_held.size()) - [&] {
        const std::int64_t now = kit::nowMs();
        return int(std::count_if(m_held.begin(), m_held.end(),
                                 [&](const Held& h) { return h.dueMs <= now; }));
    }();
}

// Counts answers handed to their connection, so it stays behind count() while answers are held.
int ScriptedRenderer::answered(const std::string& action) const {
    std::lock_guard lock(m_mutex);
    const auto it = m_answered.find(action);
    return it == m_answered.end() ? 0 : it->second;
}

// Counts requests as they are carried out, also those answered with a fault or held back.
int ScriptedRenderer::count(const std::string& action) const {
    std::lock_guard lock(m_mutex);
    const auto it = m_counts.find(action);
    return it == m_counts.end() ? 0 : it->second;
}

unsigned ScriptedRenderer::position() const {
    std::lock_guard lock(m_mutex);
    return m_position;
}

std::string ScriptedRenderer::state() const {
    std::lock_guard lock(m_mutex);
    return m_state;
}

QString ScriptedRenderer::trackUri() const {
    std::lock_guard lock(m_mutex);
    return m_track;
}

void ScriptedRenderer::announce(const char* nts) {
    // Adding 10000 makes any port five digits, which with the seven zeros fill the UDN's last
    // group of twelve: port 40000 ends in 50000. run() builds the same text for the description,
    // and the two must agree.
    const std::string udn = "uuid:5c41b7e0-0000-4000-8000-0000000" + std::to_string(10000 + m_port);
    std::string notify = "NOTIFY * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\n"
                         "NT: urn:schemas-upnp-org:device:MediaRenderer:1\r\nNTS: ssdp:" +
                         std::string(nts) + "\r\nUSN: " + udn +
                         "::urn:schemas-upnp-org:device:MediaRenderer:1\r\n";
    // A byebye only takes the device back, so it carries neither an address nor a lifetime.
    if (std::strcmp(nts, "alive") == 0)
        notify += "CACHE-CONTROL: max-age=1800\r\nSERVER: Linux/6 UPnP/1.0 Scripted/1.0\r\n"
                  "LOCATION: http://" +
                  netAddress().toStdString() + ":" + std::to_string(m_port) + "/d/desc.xml\r\n";
    notify += "\r\n";
    sockaddr_in group{};
    group.sin_family = AF_INET;
    group.sin_port = htons(1900);
    ::inet_pton(AF_INET, "239.255.255.250", &group.sin_addr);
    ::sendto(m_udp, notify.data(), notify.size(), 0, reinterpret_cast<sockaddr*>(&group),
             sizeof group);
}

// Carries out one action on the scripted state and returns the whole HTTP reply. The caller holds
// m_mutex. An action not named here changes nothing and gets an empty success response.
std::string ScriptedRenderer::answer(const std::string& service, const std::string& action,
                                     const std::string& body) {
    ++m_counts[action];
    std::string out;
    // Returned before anything but the request count has changed, so a refused action leaves the
    // state alone.
    auto fault = [] {
        return http(500, "<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/"
                         "soap/envelope/\"><s:Body><s:Fault><faultcode>s:Client</faultcode>"
                         "<faultstring>UPnPError</faultstring><detail><UPnPError xmlns=\"urn:"
                         "schemas-upnp-org:control-1-0\"><errorCode>701</errorCode>"
                         "<errorDescription>Transition not available</errorDescription>"
                         "</UPnPError></detail></s:Fault></s:Body></s:Envelope>");
    };
    if (action == "SetAVTransportURI") {
        // The address stands in the body as XML text, so its "&" arrives as "&amp;" and must be
        // decoded.
        m_track =
            QString::fromStdString(xmlUnescape(between(body, "<CurrentURI>", "</CurrentURI>")));
        m_state = "STOPPED";
        m_position = m_duration = 0;
        // Loading is counted in GetPositionInfo polls made while playing, not in time. With 2, the
        // first poll leaves 1, the second ends the loading and sets the duration, and the third
        // moves the position to 1.
        m_loadingLeft = m_options.loadingPolls;
        m_seeksToIgnore = m_options.ignoredSeeks;
    } else if (action == "Play") {
        if (m_track.isEmpty())
            return fault();
        m_state = "PLAYING";
    } else if (action == "Pause") {
        if (m_state != "PLAYING")
            return fault();
        m_state = "PAUSED_PLAYBACK";
    } else if (action == "Stop") {
        // The track and its duration stay, so a Play afterwards starts the same title from zero.
        m_state = "STOPPED";
        m_position = 0;
    } else if (action == "Seek") {
        const unsigned target = seconds(between(body, "<Target>", "</Target>"));
        // A seek during loading doesn't use up one of the seeks to ignore; those count only once
        // the title is loaded.
        if (m_loadingLeft > 0)
            ; // still loading: answered, and nothing moves
        else if (m_seeksToIgnore > 0)
            --m_seeksToIgnore;
        else
            m_position = std::min(target, m_duration);
    } else if (action == "GetPositionInfo") {
        if (m_state == "PLAYING") {
            if (m_loadingLeft > 0) {
                if (--m_loadingLeft == 0)
                    m_duration = m_options.titleSeconds;
            } else {
                // Each poll is one second of play, whatever time has passed, which keeps tests
                // independent of real time. At 11 of 12 seconds the next polls give 12 and 12.
                m_position = std::min(m_position + 1, m_duration);
            }
        }
        const QString echoed = m_options.reescapedEcho ? reescaped(m_track) : m_track;
        out = "<Track>1</Track><TrackDuration>" + hms(m_duration) +
              "</TrackDuration><TrackMetaData></TrackMetaData><TrackURI>" +
              xmlEscape(echoed.toStdString()) + "</TrackURI><RelTime>" + hms(m_position) +
              "</RelTime><AbsTime>" + hms(m_position) +
              "</AbsTime><RelCount>0</RelCount><AbsCount>0</AbsCount>";
    } else if (action == "GetTransportInfo") {
        out = "<CurrentTransportState>" + m_state +
              "</CurrentTransportState><CurrentTransportStatus>OK</CurrentTransportStatus>"
              "<CurrentSpeed>1</CurrentSpeed>";
    } else if (action == "GetVolume") {
        out = "<CurrentVolume>50</CurrentVolume>";
    }
    return http(200, "<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/"
                     "soap/envelope/\" s:encodingStyle=\"http://schemas.xmlsoap.org/soap/"
                     "encoding/\"><s:Body><u:" +
                         action + "Response xmlns:u=\"urn:schemas-upnp-org:service:" + service +
                         ":1\">" + out + "</u:" + action + "Response></s:Body></s:Envelope>");
}

// Each round announces if it is time, polls, runs queued commands, then accepts, reads, sends,
// releases held answers and closes finished connections. The connections belong to this thread;
// state shared with the test's threads is touched under m_mutex.
void ScriptedRenderer::run() {
    using Clock = std::chrono::steady_clock;
    auto nextAnnounce = Clock::now();
    std::vector<Conn> conns;
    const std::string udn = "uuid:5c41b7e0-0000-4000-8000-0000000" + std::to_string(10000 + m_port);
    std::string services;
    for (const char* type : {"AVTransport", "RenderingControl"})
        services += std::string("<service><serviceType>urn:schemas-upnp-org:service:") + type +
                    ":1</serviceType><serviceId>urn:upnp-org:serviceId:" + type +
                    "</serviceId><SCPDURL>/s/" + type + ".xml</SCPDURL><controlURL>/c/" + type +
                    "</controlURL><eventSubURL>/e/" + type + "</eventSubURL></service>";
    const std::string description =
        "<?xml version=\"1.0\"?><root xmlns=\"urn:schemas-upnp-org:device-1-0\"><specVersion>"
        "<major>1</major><minor>0</minor></specVersion><device><deviceType>urn:schemas-upnp-org:"
        "device:MediaRenderer:1</deviceType><friendlyName>" +
        m_options.name.toStdString() +
        "</friendlyName><manufacturer>Test</manufacturer><modelName>Scripted</modelName><UDN>" +
        udn + "</UDN><serviceList>" + services + "</serviceList></device></root>";

    // Handles every complete request in the buffer, since one read can bring several; an
    // incomplete one stays there for the next read.
    auto handle = [&](Conn& c) {
        for (;;) {
            const auto end = c.in.find("\r\n\r\n");
            if (end == std::string::npos)
                return;
            // Header names may come in any case, so all matching is done on a lowered copy.
            const std::string head = lower(c.in.substr(0, end));
            std::size_t body = 0;
            // 15 is the length of "content-length:"; strtoull skips the blanks after it. Without
            // the header the body counts as empty.
            if (const auto at = head.find("content-length:"); at != std::string::npos)
                body = std::strtoull(head.c_str() + at + 15, nullptr, 10);
            if (c.in.size() < end + 4 + body)
                return;
            const std::string text = c.in.substr(end + 4, body);
            c.in.erase(0, end + 4 + body);
            // Taken per request: answer(), the counters and m_held below are also read by the
            // test's threads.
            std::lock_guard lock(m_mutex);
            if (head.rfind("get /d/desc.xml", 0) == 0) {
                c.out += http(200, description);
            } else if (head.rfind("post /c/", 0) == 0) {
                const std::string service =
                    head.rfind("post /c/avtransport", 0) == 0 ? "AVTransport" : "RenderingControl";
                // The head was cut before its last line end, so one is added in case this header
                // is the last.
                std::string action = between(head + "\r\n", "soapaction:", "\r\n");
                // Keeps what follows '#', so a value ending in `#play"` gives `play` once the
                // quote is removed. Without a '#', npos + 1 is 0 and the whole value stays.
                action = action.substr(action.find('#') + 1);
                action.erase(std::remove(action.begin(), action.end(), '"'), action.end());
                // The header was lowered: the action's own spelling is in the body.
                const auto at = lower(text).find(":" + action);
                // For "<u:Play" the lowered body matches ":play", and the four letters after the
                // colon are taken from the original text. answer() compares names exactly, so it
                // needs this spelling.
                if (at != std::string::npos)
                    action = text.substr(at + 1, action.size());
                std::string reply = answer(service, action, text);
                // Later answers on the connection wait behind one held.
                const bool behind = std::any_of(m_held.begin(), m_held.end(),
                                                [&](const Held& h) { return h.fd == c.fd; });
                if (m_answerDelayMs > 0 || m_silent || behind) {
                    // INT64_MAX never comes due, so a silent renderer's answer leaves m_held only
                    // when its connection goes or the renderer is switched off.
                    const std::int64_t due = m_silent ? INT64_MAX : kit::nowMs() + m_answerDelayMs;
                    m_held.push_back(Held{c.fd, due, action, std::move(reply)});
                } else {
                    ++m_answered[action];
                    c.out += reply;
                }
            } else {
                c.out += "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n";
            }
        }
    };

    while (true) {
        if (m_on && Clock::now() >= nextAnnounce) {
            announce("alive");
            nextAnnounce = Clock::now() + std::chrono::milliseconds(500);
        }
        // Entry 0 is the wake pipe, entry 1 the listener, and entry i + 2 is conns[i]. While
        // switched off the listener is -1, which poll() ignores.
        std::vector<pollfd> fds{{m_wake[0], POLLIN, 0}, {m_listen, POLLIN, 0}};
        for (const Conn& c : conns)
            fds.push_back({c.fd, short(POLLIN | (c.out.empty() ? 0 : POLLOUT)), 0});
        ::poll(fds.data(), fds.size(), 20);
        if (fds[0].revents) {
            char drain[64];
            // The pipe doesn't block, so this ends when it is empty; a byte left in it would wake
            // every following poll.
            while (::read(m_wake[0], drain, sizeof drain) > 0) {
            }
            std::unique_lock lock(m_mutex);
            while (!m_commands.empty()) {
                auto fn = std::move(m_commands.front());
                m_commands.pop_front();
                fn();
                // Counted after the command has run, as onThread() waits for this number.
                ++m_commandsRun;
            }
            // The lock is still held, so the waiting callers go on only after the closing below is
            // done too.
            m_done.notify_all();
            if (!m_on || m_stop) {
                // Off: every connection goes, and new ones are refused.
                for (Conn& c : conns)
                    ::close(c.fd);
                conns.clear();
                // The fds they name are closed now, and the system may give the same numbers to
                // new connections.
                m_held.clear();
            }
            if (m_stop)
                return;
            // The poll results are stale: commands may have replaced the listener or closed the
            // connections, so poll again.
            continue;
        }
        if (m_listen >= 0 && (fds[1].revents & POLLIN))
            for (int fd;
                 (fd = ::accept4(m_listen, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC)) >= 0;)
                conns.push_back(Conn{fd});
        for (std::size_t i = 0; i < conns.size(); ++i) {
            Conn& c = conns[i];
            // Connections accepted in this round have no poll entry yet and count as having no
            // events.
            const short revents = i + 2 < fds.size() ? fds[i + 2].revents : short(0);
            if (revents & (POLLIN | POLLHUP | POLLERR)) {
                char buffer[16 * 1024];
                const ssize_t got = ::recv(c.fd, buffer, sizeof buffer, 0);
                if (got > 0 && c.in.size() < 256 * 1024) {
                    c.in.append(buffer, std::size_t(got));
                    handle(c);
                } else if (got == 0 || (got < 0 && errno != EAGAIN)) {
                    c.done = true;
                }
            }
            // Tried at once, without waiting for POLLOUT; what the socket doesn't take stays for a
            // later round.
            if (!c.done && !c.out.empty()) {
                const ssize_t sent = ::send(c.fd, c.out.data(), c.out.size(), MSG_NOSIGNAL);
                if (sent > 0)
                    c.out.erase(0, std::size_t(sent));
                else if (sent < 0 && errno != EAGAIN)
                    c.done = true;
            }
        }
        {
            // Held answers that came due, each connection's in order.
            std::lock_guard lock(m_mutex);
            const std::int64_t now = kit::nowMs();
            // Connections with an earlier answer still held. HTTP/1.1 replies must keep the order
            // of the requests: if the first is due at 1300 and the second at 1100, the second
            // waits until the first has gone.
            std::vector<int> waiting;
            for (auto it = m_held.begin(); it != m_held.end();) {
                const bool queued =
                    std::find(waiting.begin(), waiting.end(), it->fd) != waiting.end();
                const auto conn = std::find_if(conns.begin(), conns.end(),
                                               [&](const Conn& c) { return c.fd == it->fd; });
                // This must come before the closing below: once an fd is closed, a new connection
                // could get its number and, with it, the old answer.
                if (conn == conns.end() || conn->done) {
                    it = m_held.erase(it); // its connection went
                } else if (queued || it->dueMs > now) {
                    waiting.push_back(it->fd);
                    ++it;
                } else {
                    ++m_answered[it->action];
                    // Goes out in the next round, whose poll asks for POLLOUT because `out` is no
                    // longer empty.
                    conn->out += it->text;
                    it = m_held.erase(it);
                }
            }
        }
        for (auto it = conns.begin(); it != conns.end();) {
            if (it->done) {
                ::close(it->fd);
                it = conns.erase(it);
            } else {
                ++it;
            }
        }
    }
}

} // namespace cast_test
