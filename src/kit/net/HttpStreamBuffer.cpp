// The bounded buffer behind a streamed answer, the handle of a deferred answer, and the inbox
// through which other threads reach a server loop.
#include "kit/net/HttpStreamBuffer.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <utility>

namespace kit {

// Producer threads and a server loop meet here under mutexes: producers append body bytes or hand
// in a whole reply, and a pipe byte rouses the loop to fetch them. The loop asks next() what to do
// and drains with sendTo(); an answer of Wait arms a flag that the following write or end
// consumes. A short write is remembered until enough has drained for takeDueCallback() to release
// the producer's callback. Callbacks leave the lock before they run, since they may call back into
// the same object. A buffer or reply may lock the inbox while holding its own mutex, never the
// reverse.
HttpLoopInbox::HttpLoopInbox() {
    if (::pipe2(m_fds, O_CLOEXEC | O_NONBLOCK) != 0)
        m_fds[0] = m_fds[1] = -1;
}

HttpLoopInbox::~HttpLoopInbox() {
    close();
}

// True means queued, not run: if close() gets in between the push and the wake, the call goes to
// close()'s caller instead.
bool HttpLoopInbox::post(std::function<void()> call) {
    {
        std::lock_guard lock(m_mutex);
        if (m_closed)
            return false;
        m_calls.push_back(std::move(call));
    }
    // wake() takes the same non-recursive mutex, so the lock above must be released first.
    wake();
    return true;
}

void HttpLoopInbox::wake() {
    std::lock_guard lock(m_mutex);
    if (m_closed || m_woken)
        return;
    m_woken = true;
    const char b = 1;
    // Written under the lock so that close() cannot close the descriptor in between.
    [[maybe_unused]] const ssize_t n = ::write(m_fds[1], &b, 1);
}

std::vector<std::function<void()>> HttpLoopInbox::drain() {
    std::lock_guard lock(m_mutex);
    char scratch[64];
    // Ends only because the pipe is non-blocking: an empty pipe fails the read instead of holding
    // the loop.
    while (m_fds[0] >= 0 && ::read(m_fds[0], scratch, sizeof scratch) > 0) {
    }
    // Cleared under the lock that takes the calls, so a later post writes a fresh byte.
    m_woken = false;
    return std::exchange(m_calls, {});
}

std::vector<std::function<void()>> HttpLoopInbox::close() {
    std::lock_guard lock(m_mutex);
    if (!m_closed) {
        m_closed = true;
        for (int& fd : m_fds) {
            if (fd >= 0)
                ::close(fd);
            fd = -1;
        }
    }
    return std::exchange(m_calls, {});
}

HttpStreamBuffer::HttpStreamBuffer(std::optional<std::uint64_t> length, std::size_t capacity,
                                   std::shared_ptr<HttpLoopInbox> loop)
    : m_length(length), m_capacity(std::max<std::size_t>(capacity, 64)), m_loop(std::move(loop)) {}

// The caller holds m_mutex. Clearing the flag first gives one wake for each Wait.
void HttpStreamBuffer::wakeLocked() {
    if (m_loopWaits && m_loop) {
        m_loopWaits = false;
        m_loop->wake();
    }
}

std::size_t HttpStreamBuffer::write(const char* data, std::size_t size) {
    std::lock_guard lock(m_mutex);
    if (m_state != State::Open || size == 0)
        return 0;
    // The subtraction cannot wrap, as m_written never passes the length. With 100 announced and 90
    // written, a write of 20 takes nothing and aborts.
    if (m_length && size > *m_length - m_written) {
        // More than the announced length cannot be sent as this body: the answer is cut.
        m_state = State::Aborted;
        wakeLocked();
        return 0;
    }
    // Twenty covers 16 hex digits and two line ends. An empty 64-byte buffer thus has room for 44:
    // a write of 100 stores "2c", its line end, 44 bytes and a line end, 50 in all.
    const std::size_t framing = m_length ? 0 : 20; // "<hex>\r\n" and "\r\n"
    const std::size_t used = pendingLocked() + framing;
    const std::size_t room = m_capacity > used ? m_capacity - used : 0;
    const std::size_t n = std::min(size, room);
    if (n < size)
        m_wantsRoom = true;
    if (n == 0)
        return 0;
    if (!m_length) {
        char line[24];
        const int len = std::snprintf(line, sizeof line, "%zx\r\n", n);
        m_data.append(line, static_cast<std::size_t>(len));
    }
    m_data.append(data, n);
    if (!m_length)
        m_data.append("\r\n", 2);
    m_written += n;
    wakeLocked();
    return n;
}

void HttpStreamBuffer::setWritable(std::function<void()> callback) {
    std::unique_lock lock(m_mutex);
    if (m_state != State::Gone) {
        m_writable = std::move(callback);
        // Room may have come between the short write and now: the loop looks again.
        if (m_wantsRoom && m_loop) {
            m_loopWaits = false;
            m_loop->wake();
        }
        return;
    }
    lock.unlock();
    // Already gone: the loop still runs it, as it would have at the close.
    if (m_loop && callback)
        m_loop->post(std::move(callback));
}

void HttpStreamBuffer::finish() {
    std::lock_guard lock(m_mutex);
    if (m_state != State::Open)
        return;
    if (m_length && m_written != *m_length) {
        m_state = State::Aborted; // a body shorter than announced must not look complete
    } else {
        if (!m_length)
            m_data.append("0\r\n\r\n");
        m_state = State::Finished;
    }
    wakeLocked();
}

void HttpStreamBuffer::abort() {
    std::lock_guard lock(m_mutex);
    if (m_state != State::Open)
        return;
    m_state = State::Aborted;
    wakeLocked();
}

bool HttpStreamBuffer::isGone() const {
    std::lock_guard lock(m_mutex);
    return m_state == State::Gone;
}

long HttpStreamBuffer::sendTo(int fd, std::size_t budget) {
    std::lock_guard lock(m_mutex);
    const std::size_t size = std::min(budget, pendingLocked());
    if (size == 0)
        return 0;
    // The mutex is held here, so a blocking send would stall producers too; a closed peer gives an
    // error instead of SIGPIPE.
    const ssize_t n = ::send(fd, m_data.data() + m_sent, size, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n <= 0)
        return n == 0 ? 0 : -1;
    m_sent += static_cast<std::size_t>(n);
    if (m_sent == m_data.size()) {
        m_data.clear();
        // Moving the tail only once half is sent limits copying: of 1000 bytes, 300 sent stay in
        // place, but at 600 the remaining 400 move to the front.
        m_sent = 0;
    } else if (m_sent >= m_data.size() / 2) {
        m_data.erase(0, m_sent);
        m_sent = 0;
    }
    return n;
}

HttpStreamBuffer::Next HttpStreamBuffer::next() {
    std::lock_guard lock(m_mutex);
    // Checked before the state, so bytes buffered ahead of a finish or abort still go out.
    if (pendingLocked() > 0)
        return Next::Send;
    switch (m_state) {
    case State::Open:
        // Set under the same lock that found the buffer empty, so no write can slip by without
        // waking the loop.
        m_loopWaits = true;
        return Next::Wait;
    case State::Finished:
        return Next::Done;
    default:
        return Next::Cut;
    }
}

std::function<void()> HttpStreamBuffer::takeDueCallback() {
    std::lock_guard lock(m_mutex);
    // Half the buffer free before the producer resumes, so that it does not wake for every few
    // bytes the client takes.
    if (!m_writable || !m_wantsRoom || pendingLocked() > m_capacity / 2)
        return {};
    m_wantsRoom = false;
    return std::exchange(m_writable, {});
}

// The callback is returned even when no write fell short, so a waiting producer can learn of the
// end through isGone().
std::function<void()> HttpStreamBuffer::detach() {
    std::lock_guard lock(m_mutex);
    m_state = State::Gone;
    m_loopWaits = false;
    m_data.clear();
    m_sent = 0;
    return std::exchange(m_writable, {});
}

std::string HttpStreamBuffer::takeAll() {
    std::lock_guard lock(m_mutex);
    std::string out = m_data.substr(m_sent);
    m_data.clear();
    m_sent = 0;
    return out;
}

HttpDeferredReply::HttpDeferredReply(std::shared_ptr<HttpLoopInbox> loop)
    : m_loop(std::move(loop)) {}

// The first completion wins; one after abandonment is ignored.
void HttpDeferredReply::complete(HttpReply reply) {
    std::lock_guard lock(m_mutex);
    if (m_state != State::Waiting)
        return; // `reply` is dropped after the lock is released
    m_reply = std::move(reply);
    m_state = State::Completed;
    m_abandoned = nullptr;
    if (m_loop)
        m_loop->wake();
}

void HttpDeferredReply::setAbandoned(std::function<void()> callback) {
    std::unique_lock lock(m_mutex);
    if (m_state == State::Waiting) {
        m_abandoned = std::move(callback);
        return;
    }
    // Registered too late, the callback runs at once on this thread if the answer was abandoned,
    // and is dropped if a reply had come.
    const bool abandoned = m_state == State::Abandoned;
    lock.unlock();
    if (abandoned && callback)
        callback();
}

bool HttpDeferredReply::isAbandoned() const {
    std::lock_guard lock(m_mutex);
    return m_state == State::Abandoned;
}

std::optional<HttpReply> HttpDeferredReply::take() {
    std::lock_guard lock(m_mutex);
    if (m_state != State::Completed)
        return std::nullopt;
    m_state = State::Taken;
    // The exchange empties m_reply, which a plain move would leave engaged.
    return std::exchange(m_reply, std::nullopt);
}

std::function<void()> HttpDeferredReply::abandon() {
    std::optional<HttpReply> dropped; // its callbacks may hold what they would cancel
    std::function<void()> callback;
    {
        std::lock_guard lock(m_mutex);
        if (m_state == State::Taken || m_state == State::Abandoned)
            return {};
        // A reply completed but not taken yet is dropped: its stream never starts.
        m_state = State::Abandoned;
        // Moved to a local declared outside the locked block, so the reply is destroyed after
        // unlocking.
        dropped = std::exchange(m_reply, std::nullopt);
        callback = std::exchange(m_abandoned, {});
    }
    return callback;
}

} // namespace kit
