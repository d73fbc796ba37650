// The read-only HTTP server's side of a streamed answer: a bounded buffer that producers fill
// from any thread and the server's loop drains into the socket; and of a deferred answer, which
// a producer completes from any thread and the loop then sends. Private to ReadOnlyHttpServer.
#pragma once

#include "kit/net/ReadOnlyHttpServer.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kit {

// How every answer the server sends starts: a client whose answer waits may be sent part of it
// ahead.
inline constexpr char kStatusLineStart[] = "HTTP/1.1 ";

// A server loop's way in from other threads: calls to run on it and a wake-up. Shared with the
// streamed answers the loop sends, which may outlive it: once closed it takes and wakes nothing.
class HttpLoopInbox {
public:
    HttpLoopInbox(); // opens the wake-up pipe
    ~HttpLoopInbox();
    HttpLoopInbox(const HttpLoopInbox&) = delete;
    HttpLoopInbox& operator=(const HttpLoopInbox&) = delete;

    // The descriptor the loop polls for reading; -1 when the pipe could not be made.
    int fd() const { return m_fds[0]; }
    // Runs `call` on the loop soon; false when the loop has ended.
    bool post(std::function<void()> call);
    // Makes the loop's poll return (one byte however many wakes come before it drains).
    void wake();
    // The loop's side: clears the wake-up and takes the posted calls.
    std::vector<std::function<void()>> drain();
    // The loop ends: later posts and wakes do nothing, the pipe closes; the calls not yet run
    // are returned.
    std::vector<std::function<void()>> close();

private:
    std::mutex m_mutex;
    int m_fds[2] = {-1, -1};
    bool m_closed = false;
    bool m_woken = false;
    std::vector<std::function<void()>> m_calls;
};

class HttpStreamBuffer final : public HttpStreamSink {
public:
    enum class State { Open, Finished, Aborted, Gone };

    // `length`: the body's announced length (written as is); without it every write becomes a
    // chunk. `capacity`: bytes held unsent at most (chunk framing included). `loop` is woken when
    // bytes or an end arrive while it waits; null for a buffer no loop sends (answerBytes).
    HttpStreamBuffer(std::optional<std::uint64_t> length, std::size_t capacity,
                     std::shared_ptr<HttpLoopInbox> loop);

    std::size_t write(const char* data, std::size_t size) override;
    void setWritable(std::function<void()> callback) override;
    void finish() override;
    void abort() override;
    bool isGone() const override;

    // ---- The loop's side (its own thread only) ----

    // Sends at most `budget` buffered bytes to `fd` without blocking. The bytes sent; -1 with
    // errno on a socket error (EAGAIN included).
    long sendTo(int fd, std::size_t budget);
    enum class Next {
        Send, // bytes wait to go out
        Wait, // nothing buffered yet; the next write or end wakes the loop
        Done, // all sent and the body is complete
        Cut,  // all sent and the body was aborted
    };
    Next next();
    // The writable callback when it is due (room again after a short write), to be called by the
    // loop outside any lock; empty otherwise.
    std::function<void()> takeDueCallback();
    // The connection is gone: later writes take nothing. Returns the writable callback, which
    // the caller runs (outside any lock).
    std::function<void()> detach();

    // Everything buffered, taken out (answers built in memory, for fuzzing).
    std::string takeAll();

private:
    std::size_t pendingLocked() const { return m_data.size() - m_sent; }
    void wakeLocked();

    mutable std::mutex m_mutex;
    const std::optional<std::uint64_t> m_length;
    const std::size_t m_capacity;
    const std::shared_ptr<HttpLoopInbox> m_loop;
    std::string m_data; // bytes to send from m_sent on, chunk framing included
    std::size_t m_sent = 0;
    std::uint64_t m_written = 0;
    State m_state = State::Open;
    std::function<void()> m_writable;
    bool m_wantsRoom = false; // a write took less than it was given
    bool m_loopWaits = false; // the loop found the buffer empty and polls nothing for it
};

class HttpDeferredReply final : public HttpDeferredAnswer {
public:
    // `loop` is woken when the reply comes; null for an answer no loop sends (answerBytes).
    explicit HttpDeferredReply(std::shared_ptr<HttpLoopInbox> loop);

    void complete(HttpReply reply) override;
    void setAbandoned(std::function<void()> callback) override;
    bool isAbandoned() const override;

    // ---- The loop's side ----

    // The reply once completed; the answer is then the loop's, and never abandoned.
    std::optional<HttpReply> take();
    // The answer is no longer wanted: a later reply is dropped. Returns the abandoned callback
    // (empty once taken), which the caller runs outside any lock.
    std::function<void()> abandon();

private:
    enum class State { Waiting, Completed, Taken, Abandoned };
    mutable std::mutex m_mutex;
    const std::shared_ptr<HttpLoopInbox> m_loop;
    State m_state = State::Waiting;
    std::optional<HttpReply> m_reply;
    std::function<void()> m_abandoned;
};

} // namespace kit
