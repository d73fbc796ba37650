// Fake announcing renderers, peak memory and process CPU for the discovery tests.
#include "FakeDevices.h"

#include "CastTestNet.h"

#include <libgssdp/gssdp.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

namespace cast_test {

namespace {

// Plays a crowd of UPnP renderers from one thread: it multicasts SSDP announcements, serves
// descriptions and control replies over HTTP from one listening socket, and on request adds
// floods, byebyes and replies that do not end. The constructor opens the sockets and starts run(),
// which alternates sending what is due with a poll over its connections. Tests follow and steer it
// through shared counters and flags; the destructor wakes the loop through a pipe and joins it
// before closing the descriptors. The remaining helpers measure memory growth, CPU time and the
// resources GSSDP reports.
constexpr std::uint64_t kEndlessLength = 10'000'000'000ULL;

// The index is padded to twelve digits, so 7 ends in 000000000007. Announcements and descriptions
// both take the UDN from here and so agree on it.
std::string udnOf(int index) {
    char text[64];
    std::snprintf(text, sizeof text, "uuid:5e1f0000-0000-4000-8000-%012d", index);
    return text;
}

// The first arg() fills each %1 with the service name and the second fills %2 with the index, so
// device 3 gets the control URL /c/3/AVTransport. The URLs are relative, which leads clients back
// to the address and port the description came from.
std::string descriptionOf(int index) {
    QString services;
    for (const char* type : {"AVTransport", "RenderingControl"})
        services +=
            QStringLiteral("<service><serviceType>urn:schemas-upnp-org:service:%1:1</serviceType>"
                           "<serviceId>urn:upnp-org:serviceId:%1</serviceId><SCPDURL>/s/%1.xml"
                           "</SCPDURL><controlURL>/c/%2/%1</controlURL><eventSubURL>/e/%2"
                           "</eventSubURL></service>")
                .arg(QLatin1String(type))
                .arg(index);
    return QStringLiteral(
               "<?xml version=\"1.0\"?><root xmlns=\"urn:schemas-upnp-org:device-1-0\">"
               "<specVersion><major>1</major><minor>0</minor></specVersion><device>"
               "<deviceType>urn:schemas-upnp-org:device:MediaRenderer:1</deviceType>"
               "<friendlyName>%1</friendlyName><manufacturer>Test</manufacturer>"
               "<modelName>Test</modelName><UDN>%2</UDN><serviceList>%3</serviceList></device>"
               "</root>")
        .arg(FakeDevices::nameOf(index), QString::fromStdString(udnOf(index)), services)
        .toStdString();
}

const char kTransportInfo[] =
    "<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
    "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body>"
    "<u:GetTransportInfoResponse xmlns:u=\"urn:schemas-upnp-org:service:AVTransport:1\">"
    "<CurrentTransportState>STOPPED</CurrentTransportState><CurrentTransportStatus>OK"
    "</CurrentTransportStatus><CurrentSpeed>1</CurrentSpeed></u:GetTransportInfoResponse>"
    "</s:Body></s:Envelope>";

// `in` holds bytes not yet parsed and `out` bytes the kernel has not yet taken. `done` only marks
// the connection; closing waits for the end of the turn, because erasing earlier would shift the
// indexes that pair connections with their poll entries.
struct Conn {
    int fd = -1;
    std::string in;
    std::string out;
    bool endless = false;
    bool stalled = false; // endless, but silent after the first bytes
    std::uint64_t endlessSent = 0;
    int answered = 0; // requests answered on this connection
    bool done = false;
};

// Builds the header only; the caller appends the body. With kEndlessLength the length is a promise
// that keeps the client waiting for more.
std::string answer(std::uint64_t length) {
    return QStringLiteral("HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: %1\r\n\r\n")
        .arg(length)
        .toStdString();
}

} // namespace

QString FakeDevices::nameOf(int index) {
    return QStringLiteral("Fake %1").arg(index);
}

// Any step that fails returns before the thread starts, leaving nothing announced and the counters
// unmoved. The description counters also cover the flood's crowd, whose indexes follow the regular
// ones: with count 5 and floodCrowd 3 they run from 0 to 7.
FakeDevices::FakeDevices(const Options& options)
    : m_options(options),
      m_descriptionsOf(std::size_t(std::max(0, options.count + options.floodCrowd))),
      m_announcementsOf(std::size_t(std::max(0, options.count))) {
    const QByteArray address = netAddress().toLatin1();
    sockaddr_in local{};
    local.sin_family = AF_INET;
    // An empty address, as outside the test network, does not parse and stops here.
    if (::inet_pton(AF_INET, address.constData(), &local.sin_addr) != 1)
        return;
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    socklen_t length = sizeof local;
    // Port 0 lets the kernel choose a free port; getsockname() writes it back into `local`, from
    // where it goes into the announced locations.
    if (::bind(m_listen, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        ::listen(m_listen, 512) != 0 ||
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
        ::close(m_listen);
        m_listen = -1;
        return;
    }
    m_port = ntohs(local.sin_port);
    m_udp = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    // `local` now carries the TCP port; zero gives the datagram socket a port of its own.
    local.sin_port = 0;
    // Loopback lets a browser on this same host hear the announcements, and a TTL of 1 keeps them
    // on the link.
    const int one = 1;
    ::setsockopt(m_udp, IPPROTO_IP, IP_MULTICAST_LOOP, &one, sizeof one);
    ::setsockopt(m_udp, IPPROTO_IP, IP_MULTICAST_TTL, &one, sizeof one);
    // IP_MULTICAST_IF sends group traffic out through the test link instead of the interface the
    // routing table would pick.
    if (::bind(m_udp, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        ::setsockopt(m_udp, IPPROTO_IP, IP_MULTICAST_IF, &local.sin_addr, sizeof local.sin_addr) !=
            0) {
        ::close(m_udp);
        m_udp = -1;
        return;
    }
    if (::pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_thread = std::thread([this] { run(); });
}

FakeDevices::~FakeDevices() {
    if (m_thread.joinable()) {
        // The value does not matter: a readable pipe is what ends run(). The join has to come
        // before the closes below, since the thread uses these descriptors until it returns.
        const char c = 0;
        (void)::write(m_wake[1], &c, 1);
        m_thread.join();
    }
    for (int fd : {m_listen, m_udp, m_wake[0], m_wake[1]})
        if (fd >= 0)
            ::close(fd);
}

// Gives 0 when the thread never started or its clock cannot be read, so a caller that subtracts it
// then leaves nothing out.
double FakeDevices::threadCpuSeconds() const {
    clockid_t clock{};
    timespec t{};
    if (!m_thread.joinable() ||
        pthread_getcpuclockid(const_cast<std::thread&>(m_thread).native_handle(), &clock) != 0 ||
        ::clock_gettime(clock, &t) != 0)
        return 0;
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Each turn sends the announcements, byebyes and flood messages that are due, polls for up to 5
// ms, then accepts, reads, answers, writes and closes. It ends when the lifetime is over or the
// wake pipe has a byte.
void FakeDevices::run() {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    auto last = start;
    const std::string address = netAddress().toStdString();
    sockaddr_in group{};
    group.sin_family = AF_INET;
    group.sin_port = htons(1900);
    ::inet_pton(AF_INET, "239.255.255.250", &group.sin_addr);
    // Spaces are legal XML between or inside elements, so an endless body stays well formed so far
    // and a parser has no reason to give up on it.
    const std::string filler(64 * 1024, ' ');
    std::vector<Conn> conns;
    double due = 0;
    int next = 0;
    Clock::time_point floodStart;
    // Spreads one round of all devices evenly over announceEveryMs: 100 devices every 1000 ms make
    // 0.1 announcements per millisecond.
    const double perMs = double(m_options.count) / std::max(1, m_options.announceEveryMs);

    // Only an end brought about by the client counts as a cut; reaching the cap or the end of
    // run() does not. The exchange loop raises the maximum only when this connection sent more,
    // and a failed exchange reloads `most` for the next comparison.
    auto finishEndless = [&](Conn& c, bool cutByPeer) {
        if (cutByPeer)
            ++m_endlessCut;
        std::uint64_t most = m_mostEndless;
        while (c.endlessSent > most && !m_mostEndless.compare_exchange_weak(most, c.endlessSent)) {
        }
        c.done = true;
    };
    // Answers each complete request in `in`, so several that arrive together are all served. A
    // partial one stays there until the next read completes it.
    auto handle = [&](Conn& c) {
        for (;;) {
            const auto end = c.in.find("\r\n\r\n");
            if (end == std::string::npos)
                return;
            const std::string head = c.in.substr(0, end);
            std::uint64_t body = 0;
            // The number starts 15 characters on, after the header name and its colon; strtoull()
            // skips the blank. Without the header, as in a plain GET, the body counts as empty.
            if (const auto at = head.find("Content-Length:"); at != std::string::npos)
                body = std::strtoull(head.c_str() + at + 15, nullptr, 10);
            if (c.in.size() < end + 4 + body)
                return;
            c.in.erase(0, end + 4 + body);
            int index = -1;
            // Skips the letter and reads the digits after it, so /d/12.xml, /d/12-moved.xml and
            // /d/12-40.xml all give 12. A path of another shape leaves -1.
            std::sscanf(head.c_str() + head.find(' ') + 1, "/%*c/%d", &index);
            if (head.rfind("GET /d/", 0) == 0 && index >= 0 &&
                index < m_options.count + m_options.floodCrowd) {
                ++m_descriptions;
                ++m_descriptionsOf[std::size_t(index)];
                if (index == m_options.endlessDescription ||
                    index == m_options.stalledDescription) {
                    // `answered` does not include the present request yet, so above zero means the
                    // client reused a kept connection.
                    if (c.answered > 0)
                        ++m_endlessOnKept;
                    c.out += answer(kEndlessLength) + "<?xml version=\"1.0\"?><root>";
                    c.endless = true;
                    // A stalled reply sends its header and opening bytes, then holds the
                    // connection open in silence.
                    c.stalled = index == m_options.stalledDescription;
                } else {
                    const std::string d = descriptionOf(index);
                    c.out += answer(d.size()) + d;
                }
            } else if (head.rfind("POST /c/", 0) == 0) {
                ++m_actions;
                if (m_options.endlessReplies) {
                    c.out += answer(kEndlessLength) + "<?xml version=\"1.0\"?>";
                    c.endless = true;
                } else {
                    // The same body answers whatever action was posted. The -1 leaves out the
                    // array's terminating zero, which would otherwise be sent and counted.
                    c.out += answer(sizeof kTransportInfo - 1) + kTransportInfo;
                }
            } else {
                // The /s/ and /e/ URLs that descriptionOf() names also end here, so clients get no
                // service description and no event subscription. The zero length keeps the
                // connection usable.
                c.out += "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n";
            }
            ++c.answered;
        }
    };

    while (Clock::now() - start < std::chrono::milliseconds(m_options.lifetimeMs)) {
        const auto now = Clock::now();
        // `due` keeps fractions between turns: at 0.1 per millisecond a 5 ms turn adds 0.5, so
        // every second turn sends one. Microseconds keep very short turns from counting as
        // nothing.
        due += perMs *
               double(std::chrono::duration_cast<std::chrono::microseconds>(now - last).count()) /
               1000.0;
        last = now;
        // Sends at most one round per turn. With no devices n starts at 0, so the modulo by count
        // below is never reached.
        for (int n = std::min(int(due), m_options.count); n > 0; --n, due -= 1) {
            // A moved device keeps its UDN and changes only its location, so browsers see a known
            // device at a new URL; the server still reads the same index from it.
            const QString path = next == m_options.movingDevice && m_moved
                                     ? QStringLiteral("%1-moved").arg(next)
                                     : QString::number(next);
            const std::string notify =
                QStringLiteral("NOTIFY * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\n"
                               "CACHE-CONTROL: max-age=1800\r\nLOCATION: http://%1:%2/d/%3.xml\r\n"
                               "NT: urn:schemas-upnp-org:device:MediaRenderer:1\r\n"
                               "NTS: ssdp:alive\r\nSERVER: Linux/6 UPnP/1.0 Fake/1.0\r\n"
                               "USN: %4::urn:schemas-upnp-org:device:MediaRenderer:1\r\n\r\n")
                    .arg(QString::fromStdString(address))
                    .arg(m_port)
                    .arg(path, QString::fromStdString(udnOf(next)))
                    .toStdString();
            ::sendto(m_udp, notify.data(), notify.size(), 0, reinterpret_cast<sockaddr*>(&group),
                     sizeof group);
            ++m_announcementsOf[std::size_t(next)];
            next = (next + 1) % m_options.count;
        }
        // Limits what a delayed turn can leave owing to one round. With 10 devices and 35 due, 10
        // go out and the other 25 shrink to 10.
        due = std::min(due, double(m_options.count));
        // Sends one byebye per turn until the number asked for is reached, each for movingDevice.
        if (m_byebyes > m_byebyesSent) {
            const std::string byebye =
                QStringLiteral("NOTIFY * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\n"
                               "NT: urn:schemas-upnp-org:device:MediaRenderer:1\r\n"
                               "NTS: ssdp:byebye\r\n"
                               "USN: %1::urn:schemas-upnp-org:device:MediaRenderer:1\r\n\r\n")
                    .arg(QString::fromStdString(udnOf(m_options.movingDevice)))
                    .toStdString();
            ::sendto(m_udp, byebye.data(), byebye.size(), 0, reinterpret_cast<sockaddr*>(&group),
                     sizeof group);
            ++m_byebyesSent;
        }
        if (m_flooding && m_floodSent < m_options.floodMessages) {
            // A default time point means the flood has not begun; its clock starts on the first
            // turn that sees the flag, not with the thread.
            if (floodStart == Clock::time_point())
                floodStart = now;
            const auto elapsedMs =
                std::chrono::duration_cast<std::chrono::milliseconds>(now - floodStart).count();
            // This is the total owed since the flood began, not this turn's part. At 1000 per
            // second, 20 ms in, 21 are owed; if 18 have gone, the loop sends numbers 18 to 20. The
            // extra 1 lets the first go at once.
            const int owed = std::min<int>(m_options.floodMessages,
                                           int(elapsedMs * m_options.floodPerSecond / 1000) + 1);
            for (int n = m_floodSent; n < owed; ++n) {
                const int crowd = m_options.floodCrowd;
                // A crowd takes the indexes after the regular devices in turn: with count 5 and
                // crowd 3 the messages go to 5, 6, 7, 5 and so on. Without a crowd they all
                // concern floodDevice.
                const int d = crowd > 0 ? m_options.count + n % crowd : m_options.floodDevice;
                if (m_options.floodByebyes) {
                    // With a crowd of 3, messages 0 to 2 are alive, 3 to 5 byebye, 6 to 8 alive
                    // again; without one, even numbers are alive and odd ones byebye. A device is
                    // thus announced before it is withdrawn.
                    const bool byebye = crowd > 0 ? (n / crowd) % 2 == 1 : n % 2 == 1;
                    const std::string own =
                        QStringLiteral(
                            "NOTIFY * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\n%1"
                            "NT: urn:schemas-upnp-org:device:MediaRenderer:1\r\nNTS: ssdp:%2\r\n"
                            "USN: %3::urn:schemas-upnp-org:device:MediaRenderer:1\r\n\r\n")
                            .arg(byebye ? QString()
                                        : QStringLiteral("CACHE-CONTROL: max-age=1800\r\n"
                                                         "LOCATION: http://%1:%2/d/%3.xml\r\n"
                                                         "SERVER: Linux/6 UPnP/1.0 Fake/1.0\r\n")
                                              .arg(QString::fromStdString(address))
                                              .arg(m_port)
                                              .arg(d),
                                 byebye ? QStringLiteral("byebye") : QStringLiteral("alive"),
                                 QString::fromStdString(udnOf(d)))
                            .toStdString();
                    ::sendto(m_udp, own.data(), own.size(), 0, reinterpret_cast<sockaddr*>(&group),
                             sizeof group);
                    continue;
                }
                const QString location = m_options.floodLocations
                                             ? QStringLiteral("/d/%1-%2.xml").arg(d).arg(n)
                                             : QStringLiteral("/d/%1.xml").arg(d);
                // The message number goes into the USN's type, so each message names a different
                // resource of the same device and cannot pass for a repeat of the last.
                const std::string notify =
                    QStringLiteral(
                        "NOTIFY * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\n"
                        "CACHE-CONTROL: max-age=1800\r\nLOCATION: http://%1:%2%3\r\n"
                        "NT: urn:schemas-upnp-org:device:MediaRenderer:1\r\n"
                        "NTS: ssdp:alive\r\nSERVER: Linux/6 UPnP/1.0 Fake/1.0\r\n"
                        "USN: %4::urn:schemas-upnp-org:device:MediaRenderer-x%5:1\r\n\r\n")
                        .arg(QString::fromStdString(address))
                        .arg(m_port)
                        .arg(location, QString::fromStdString(udnOf(d)))
                        .arg(n)
                        .toStdString();
                ::sendto(m_udp, notify.data(), notify.size(), 0,
                         reinterpret_cast<sockaddr*>(&group), sizeof group);
            }
            m_floodSent = owed;
        }

        // Entry 0 is the wake pipe and entry 1 the listener, so connection i sits at i + 2; the
        // read loop below depends on this order.
        std::vector<pollfd> fds{{m_wake[0], POLLIN, 0}, {m_listen, POLLIN, 0}};
        // Write readiness is asked for only when there is something to send. An idle socket is
        // nearly always writable, and polling it for that would turn the loop into a busy one and
        // spoil the CPU figures.
        for (const Conn& c : conns)
            fds.push_back(
                {c.fd, short(POLLIN | (c.out.empty() && (!c.endless || c.stalled) ? 0 : POLLOUT)),
                 0});
        ::poll(fds.data(), fds.size(), 5);
        if (fds[0].revents)
            break;
        // The listener does not block, so this takes all waiting connections and stops when
        // accept4() fails.
        if (fds[1].revents & POLLIN)
            for (int fd;
                 (fd = ::accept4(m_listen, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC)) >= 0;) {
                ++m_connections;
                conns.push_back(Conn{fd});
            }
        for (std::size_t i = 0; i < conns.size(); ++i) {
            Conn& c = conns[i];
            // Connections accepted in this turn were not polled yet.
            const short revents = i + 2 < fds.size() ? fds[i + 2].revents : short(0);
            if (revents & (POLLIN | POLLHUP | POLLERR)) {
                char buffer[16 * 1024];
                const ssize_t got = ::recv(c.fd, buffer, sizeof buffer, 0);
                // Once 64 KiB lie unparsed, further bytes are read and dropped, which bounds the
                // memory one connection can take.
                if (got > 0 && c.in.size() < 64 * 1024) {
                    c.in.append(buffer, std::size_t(got));
                    // After an endless reply has begun, input is still read, to notice the client
                    // closing, but no longer answered.
                    if (!c.endless)
                        handle(c);
                } else if (got == 0 || (got < 0 && errno != EAGAIN)) {
                    if (c.endless)
                        finishEndless(c, true);
                    c.done = true;
                }
            }
            // Runs in the same turn as the read, so a fresh reply need not wait for another poll.
            // An endless connection refills itself and leaves only through a full socket buffer,
            // an error or the cap.
            while (!c.done && (!c.out.empty() || (c.endless && !c.stalled))) {
                if (c.out.empty()) {
                    // Looked at only when `out` has run empty, so the total can pass the cap by
                    // part of a filler.
                    if (c.endlessSent >= m_options.endlessCap) {
                        finishEndless(c, false);
                        break;
                    }
                    c.out = filler;
                }
                const ssize_t sent = ::send(c.fd, c.out.data(), c.out.size(), MSG_NOSIGNAL);
                if (sent < 0) {
                    if (errno == EAGAIN)
                        break;
                    if (c.endless)
                        finishEndless(c, true);
                    c.done = true;
                    break;
                }
                if (c.endless)
                    c.endlessSent += std::uint64_t(sent);
                // send() may take only part; the rest goes out on a later pass.
                c.out.erase(0, std::size_t(sent));
            }
        }
        for (auto it = conns.begin(); it != conns.end();)
            if (it->done) {
                ::close(it->fd);
                it = conns.erase(it);
            } else {
                ++it;
            }
    }
    // Endless replies still running at the end count towards the largest total, but not as cut.
    for (Conn& c : conns) {
        if (c.endless && !c.done)
            finishEndless(c, false);
        ::close(c.fd);
    }
}

namespace {
// Reads a line such as "VmRSS: 1234 kB", where stoll() skips the blanks and stops at the unit;
// 1234 gives 1263616 bytes. A missing key gives 0.
std::int64_t statusBytes(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(key) + ":";
    while (std::getline(in, line))
        if (line.rfind(prefix, 0) == 0)
            return std::stoll(line.substr(prefix.size())) * 1024;
    return 0;
}
} // namespace

PeakGrowth::PeakGrowth() {
    // Writing 5 resets the kernel's peak resident size to the present one, so earlier peaks do not
    // count. The temporary stream closes at the end of the statement, which puts the reset before
    // the baseline is read.
    std::ofstream("/proc/self/clear_refs") << "5";
    m_base = statusBytes("VmRSS");
}

// The peak since construction over the resident size at that moment, even if the memory has been
// given back since.
std::int64_t PeakGrowth::bytes() const {
    return statusBytes("VmHWM") - m_base;
}

namespace {
gboolean countStored(GSignalInvocationHint*, guint, const GValue*, gpointer data) {
    ++*static_cast<int*>(data);
    // TRUE keeps the hook installed; FALSE would remove it after the first signal.
    return TRUE;
}
} // namespace

StoredResources::StoredResources() {
    // Signals are registered when the class is initialised; taking a reference forces that, so the
    // lookup works even before any browser exists.
    gpointer klass = g_type_class_ref(GSSDP_TYPE_RESOURCE_BROWSER);
    m_signal = g_signal_lookup("resource-available", GSSDP_TYPE_RESOURCE_BROWSER);
    g_type_class_unref(klass);
    // An emission hook belongs to the signal, not to an instance, so it counts for all resource
    // browsers in the process. It holds the address of m_count, so the destructor must remove it
    // before the object goes.
    m_hook = g_signal_add_emission_hook(m_signal, 0, countStored, &m_count, nullptr);
}

StoredResources::~StoredResources() {
    g_signal_remove_emission_hook(m_signal, m_hook);
}

// Covers all threads of the process, the fake devices' included, which is why CoreShare subtracts
// theirs.
double processCpuSeconds() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

} // namespace cast_test
