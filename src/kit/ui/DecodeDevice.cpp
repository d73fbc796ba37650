// DecodeDevice: a read-only device over a byte array with one process-wide stop.
#include "kit/ui/DecodeDevice.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace kit::ui {

namespace {
std::atomic<bool> g_stopped{false};
} // namespace

DecodeDevice::DecodeDevice(const QByteArray& data) : m_data(data) {
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

bool DecodeDevice::stopped() {
    return g_stopped.load(std::memory_order_relaxed);
}

void DecodeDevice::stopAll() {
    g_stopped.store(true, std::memory_order_relaxed);
}

qint64 DecodeDevice::readData(char* data, qint64 maxSize) {
    if (stopped())
        return -1;
    const qint64 n = std::min<qint64>(maxSize, m_data.size() - pos());
    if (n <= 0)
        return 0;
    std::memcpy(data, m_data.constData() + pos(), std::size_t(n));
    return n;
}

} // namespace kit::ui
