// A media renderer in the test, on a thread of its own inside the test network, that behaves as
// a real one was measured to: it answers PLAYING at once after Play while it still loads the item
// (no position or duration for its first `loadingPolls` position answers), answers a seek without
// moving while it loads and for `ignoredSeeks` seeks after that, plays one second per position
// answer (so in step with a sender that polls once a second, whatever its clock), and answers
// STOPPED with no item once switched off and on. It may echo our address re-spelled, and the test
// may play another sender's item on it or make it say byebye, answer every action late on the kit
// clock (a busy television), or not at all. Every command it was sent is counted. It announces
// itself every 500 ms while on; everything stops with it.
#pragma once

#include <QString>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace cast_test {

class ScriptedRenderer {
public:
    struct Options {
        QString name = QStringLiteral("Scripted TV");
        unsigned titleSeconds = 270;
        int loadingPolls = 2;
        int ignoredSeeks = 1;
        // TrackURI as sent back: the scheme in capitals and the path percent-encoded anew.
        bool reescapedEcho = false;
    };

    explicit ScriptedRenderer(Options options);
    ~ScriptedRenderer();
    ScriptedRenderer(const ScriptedRenderer&) = delete;
    ScriptedRenderer& operator=(const ScriptedRenderer&) = delete;

    bool started() const { return m_port > 0; }
    QString name() const { return m_options.name; }

    // Switched off: a byebye when `byebye`, then every connection refused.
    void switchOff(bool byebye);
    // On again at the same address, with the same UDN: stopped, no item.
    void switchOn();
    // Another sender's SetAVTransportURI and Play: plays `uri` from `position`.
    void playForeign(const QString& uri, unsigned position, unsigned duration);

    // Each action from now on is answered `ms` later on the kit clock (acted on when it comes).
    void setAnswerDelay(std::int64_t ms);
    // From now on actions are read and acted on, and never answered.
    void stopAnswering();
    // Answers due by now on the kit clock and not yet sent.
    int owed() const;
    // Answers held that are not due yet.
    int waiting() const;
    // Answers sent to `action` so far.
    int answered(const std::string& action) const;

    // Commands received so far ("Seek", "Pause", "Play", "SetAVTransportURI", ...).
    int count(const std::string& action) const;
    unsigned position() const;
    std::string state() const;
    QString trackUri() const;

private:
    void run();
    // Runs `fn` on the renderer's thread and waits for it.
    void onThread(std::function<void()> fn);
    std::string answer(const std::string& service, const std::string& action,
                       const std::string& body);
    void announce(const char* nts);
    bool listen();

    Options m_options;
    int m_listen = -1;
    int m_udp = -1;
    int m_port = 0;
    int m_wake[2] = {-1, -1};
    bool m_on = true;
    bool m_stop = false;

    mutable std::mutex m_mutex; // guards what follows and the commands
    std::condition_variable m_done;
    std::deque<std::function<void()>> m_commands;
    std::uint64_t m_commandsRun = 0;
    std::map<std::string, int> m_counts;
    std::map<std::string, int> m_answered;
    std::int64_t m_answerDelayMs = 0;
    bool m_silent = false;
    struct Held {
        int fd;
        std::int64_t dueMs; // kit clock
        std::string action;
        std::string text;
    };
    std::deque<Held> m_held; // answers not yet sent, in the order they came
    std::string m_state = "NO_MEDIA_PRESENT";
    QString m_track;
    unsigned m_position = 0;
    unsigned m_duration = 0;
    int m_loadingLeft = 0;
    int m_seeksToIgnore = 0;
    std::thread m_thread;
};

} // namespace cast_test
