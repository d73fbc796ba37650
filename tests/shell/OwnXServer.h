// The real program on an X server of its own (Xvfb, no window manager), for the tests that need
// a real display: one that goes away, or a window closed as a user closes it.
#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QLibraryInfo>
#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <sys/uio.h>
#include <unistd.h>
#include <vector>

namespace shelltest {

inline bool waitReally(const std::function<bool()>& done, int ms) {
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return done();
}

// An X server on a display number nobody else uses; stopped when destroyed.
class OwnXServer {
public:
    bool start() {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty())
            return false;
        for (int n = 300 + int(::getpid() % 200), tries = 0; tries < 40; ++n, ++tries) {
            if (QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
                continue;
            m_process.start(xvfb, {QStringLiteral(":%1").arg(n), QStringLiteral("-nolisten"),
                                   QStringLiteral("tcp"), QStringLiteral("-screen"),
                                   QStringLiteral("0"), QStringLiteral("1280x1024x24")});
            const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(n);
            if (m_process.waitForStarted(5000) &&
                waitReally(
                    [&] {
                        return QFileInfo::exists(socket) ||
                               m_process.state() == QProcess::NotRunning;
                    },
                    20000) &&
                m_process.state() == QProcess::Running) {
                m_display = QStringLiteral(":%1").arg(n);
                return true;
            }
            m_process.kill();
            m_process.waitForFinished(5000);
        }
        return false;
    }
    void stop() {
        m_process.terminate();
        m_process.waitForFinished(10000);
    }
    ~OwnXServer() { stop(); }
    QString display() const { return m_display; }

    // Points a program's environment at this server (the xcb platform on its display), with GL
    // as the server offers it (GLX, through Mesa's software driver on Xvfb).
    void placeOn(QProcessEnvironment& env) const {
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("DISPLAY"), m_display);
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
#if defined(__SANITIZE_ADDRESS__)
        keepGlDriverLoaded(env);
#endif
    }

private:
#if defined(__SANITIZE_ADDRESS__)
    // Mesa unloads its GL driver when the display closes, before the leak check at the program's
    // end; what the driver keeps for the life of the process (a table of the processor's caches)
    // is then reported from an unknown module, or from whatever module its addresses fall in
    // next, which no suppression can name. Preloaded, the driver stays to the end and what it
    // keeps stays reachable. The sanitizer's runtime then is not the first library, which it
    // checks only to catch another allocator taking over; the driver brings none.
    static void keepGlDriverLoaded(QProcessEnvironment& env) {
        const QString driver =
            QLibraryInfo::path(QLibraryInfo::LibrariesPath) + QStringLiteral("/dri/swrast_dri.so");
        if (!QFileInfo::exists(driver))
            return;
        QStringList preload{driver};
        if (const QString earlier = env.value(QStringLiteral("LD_PRELOAD")); !earlier.isEmpty())
            preload << earlier;
        env.insert(QStringLiteral("LD_PRELOAD"), preload.join(QLatin1Char(':')));
        env.insert(QStringLiteral("ASAN_OPTIONS"), env.value(QStringLiteral("ASAN_OPTIONS")) +
                                                       QStringLiteral(":verify_asan_link_order=0"));
    }
#endif

    QProcess m_process;
    QString m_display;
};

// Asks the top-level window titled `title` on `display` to close, as a window manager's close
// button does (WM_DELETE_WINDOW). False when no such window is there.
inline bool closeWindowTitled(const QString& display, const QByteArray& title) {
    struct Closer {
        void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
    };
    std::unique_ptr<xcb_connection_t, Closer> c(
        xcb_connect(display.toLocal8Bit().constData(), nullptr));
    if (!c || xcb_connection_has_error(c.get()))
        return false;
    const auto atom = [&](const char* name) {
        xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(
            c.get(), xcb_intern_atom(c.get(), 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(r);
        return a;
    };
    const xcb_atom_t protocols = atom("WM_PROTOCOLS");
    const xcb_atom_t deleteWindow = atom("WM_DELETE_WINDOW");
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c.get())).data->root;
    xcb_query_tree_reply_t* tree =
        xcb_query_tree_reply(c.get(), xcb_query_tree(c.get(), root), nullptr);
    if (!tree)
        return false;
    // Qt keeps more than one top-level window of that title (some never shown): only the one
    // on screen is the user's.
    bool sent = false;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
        xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
            c.get(), xcb_get_window_attributes(c.get(), children[i]), nullptr);
        const bool shown = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(attributes);
        xcb_get_property_reply_t* name = xcb_get_property_reply(
            c.get(),
            xcb_get_property(c.get(), 0, children[i], XCB_ATOM_WM_NAME, XCB_ATOM_ANY, 0, 256),
            nullptr);
        if (shown && name &&
            QByteArray(static_cast<const char*>(xcb_get_property_value(name)),
                       xcb_get_property_value_length(name)) == title) {
            xcb_client_message_event_t event{};
            event.response_type = XCB_CLIENT_MESSAGE;
            event.format = 32;
            event.window = children[i];
            event.type = protocols;
            event.data.data32[0] = deleteWindow;
            event.data.data32[1] = XCB_CURRENT_TIME;
            xcb_send_event(c.get(), 0, children[i], XCB_EVENT_MASK_NO_EVENT,
                           reinterpret_cast<const char*>(&event));
            sent = true;
        }
        std::free(name);
    }
    // The server takes a connection it finds hung up as gone, without reading what it still
    // holds: an answer to a later request is the sign that it read the close first.
    std::free(xcb_get_input_focus_reply(c.get(), xcb_get_input_focus(c.get()), nullptr));
    std::free(tree);
    return sent;
}

// A connection to an X server that finds a program's window on screen, clicks in it as a user's
// mouse does (the XTEST extension: the server makes the events, as for a real device) and takes
// its picture as the screen shows it.
class XScreen {
public:
    explicit XScreen(const QString& display)
        : m_c(xcb_connect(display.toLocal8Bit().constData(), nullptr)) {}
    ~XScreen() { xcb_disconnect(m_c); }
    XScreen(const XScreen&) = delete;
    XScreen& operator=(const XScreen&) = delete;

    bool ok() const { return !xcb_connection_has_error(m_c); }

    // The place on the screen of the shown top-level window titled `title`; empty when none.
    QRect windowTitled(const QByteArray& title) {
        const xcb_window_t root = this->root();
        xcb_query_tree_reply_t* tree =
            xcb_query_tree_reply(m_c, xcb_query_tree(m_c, root), nullptr);
        if (!tree)
            return {};
        QRect found;
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree) && found.isEmpty(); ++i) {
            xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
                m_c, xcb_get_window_attributes(m_c, children[i]), nullptr);
            const bool shown = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
            std::free(attributes);
            xcb_get_property_reply_t* name = xcb_get_property_reply(
                m_c, xcb_get_property(m_c, 0, children[i], XCB_ATOM_WM_NAME, XCB_ATOM_ANY, 0, 256),
                nullptr);
            if (shown && name &&
                QByteArray(static_cast<const char*>(xcb_get_property_value(name)),
                           xcb_get_property_value_length(name)) == title) {
                xcb_get_geometry_reply_t* g =
                    xcb_get_geometry_reply(m_c, xcb_get_geometry(m_c, children[i]), nullptr);
                if (g)
                    found = QRect(g->x, g->y, g->width, g->height);
                std::free(g);
            }
            std::free(name);
        }
        std::free(tree);
        return found;
    }

    // A press and release of the first button at `at` on the screen.
    bool click(QPoint at) {
        if (!fakeInput(kMotion, 0, at) || !fakeInput(kPress, 1, at) || !fakeInput(kRelease, 1, at))
            return false;
        sync();
        return true;
    }

    // The pointer moved to `at`, then `keysyms` pressed in order and released in the reverse
    // order, as fingers play a chord such as Ctrl+Right on a keyboard (the keys go where the
    // pointer is when no window has taken the focus).
    bool chord(QPoint at, std::initializer_list<xcb_keysym_t> keysyms) {
        std::vector<uint8_t> codes;
        for (const xcb_keysym_t sym : keysyms) {
            const uint8_t code = keycodeOf(sym);
            if (code == 0)
                return false;
            codes.push_back(code);
        }
        bool sent = fakeInput(kMotion, 0, at);
        for (const uint8_t code : codes)
            sent = sent && fakeInput(kKeyPress, code, at);
        for (auto it = codes.rbegin(); it != codes.rend(); ++it)
            sent = sent && fakeInput(kKeyRelease, *it, at);
        sync();
        return sent;
    }

    // What the screen shows in `rect`.
    QImage grab(const QRect& rect) {
        xcb_get_image_reply_t* reply = xcb_get_image_reply(
            m_c,
            xcb_get_image(m_c, XCB_IMAGE_FORMAT_Z_PIXMAP, root(), int16_t(rect.x()),
                          int16_t(rect.y()), uint16_t(rect.width()), uint16_t(rect.height()), ~0u),
            nullptr);
        if (!reply)
            return {};
        // Depth 24 in 32-bit pixels, as QImage's RGB32 lays them out on this machine.
        const QImage picture(xcb_get_image_data(reply), rect.width(), rect.height(),
                             rect.width() * 4, QImage::Format_RGB32);
        QImage copy = picture.copy();
        std::free(reply);
        return copy;
    }

private:
    static constexpr uint8_t kKeyPress = 2, kKeyRelease = 3, kPress = 4, kRelease = 5, kMotion = 6;

    // The first key the server's keyboard map gives `sym`; 0 when none does.
    uint8_t keycodeOf(xcb_keysym_t sym) {
        const xcb_setup_t* setup = xcb_get_setup(m_c);
        const int count = setup->max_keycode - setup->min_keycode + 1;
        xcb_get_keyboard_mapping_reply_t* map = xcb_get_keyboard_mapping_reply(
            m_c, xcb_get_keyboard_mapping(m_c, setup->min_keycode, uint8_t(count)), nullptr);
        if (!map)
            return 0;
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
        const int perKey = map->keysyms_per_keycode;
        uint8_t found = 0;
        for (int i = 0; i < count && found == 0; ++i)
            for (int j = 0; j < perKey && found == 0; ++j)
                if (syms[i * perKey + j] == sym)
                    found = uint8_t(setup->min_keycode + i);
        std::free(map);
        return found;
    }

    xcb_window_t root() const { return xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root; }

    // XTEST's FakeInput request, which this machine's xcb has no binding for.
    bool fakeInput(uint8_t type, uint8_t detail, QPoint at) {
        static xcb_extension_t xtest = {"XTEST", 0};
        if (!xcb_get_extension_data(m_c, &xtest) || !xcb_get_extension_data(m_c, &xtest)->present)
            return false;
        struct Request {
            uint8_t majorOpcode;
            uint8_t minorOpcode;
            uint16_t length;
            uint8_t type;
            uint8_t detail;
            uint8_t pad0[2];
            uint32_t time;
            xcb_window_t root;
            uint8_t pad1[8];
            int16_t rootX;
            int16_t rootY;
            uint8_t pad2[7];
            uint8_t deviceid;
        } request{};
        static_assert(sizeof(Request) == 36);
        request.type = type;
        request.detail = detail;
        request.root = root();
        request.rootX = int16_t(at.x());
        request.rootY = int16_t(at.y());
        static const xcb_protocol_request_t kFakeInput = {2, &xtest, 2, 1};
        iovec parts[4] = {};
        parts[2].iov_base = &request;
        parts[2].iov_len = sizeof request;
        xcb_send_request(m_c, 0, parts + 2, &kFakeInput);
        return xcb_flush(m_c) > 0;
    }
    void sync() { std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr)); }

    xcb_connection_t* m_c;
};

} // namespace shelltest
