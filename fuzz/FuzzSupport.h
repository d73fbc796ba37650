// What every fuzz target shares: a private application root, so that settings read by the code
// under test never touch the user's.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace fuzz {

// Points VELMORA_HOME at a temporary folder that lives as long as the process; call once from
// LLVMFuzzerInitialize.
void useTemporaryHome();

inline QByteArray bytes(const std::uint8_t* data, std::size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

} // namespace fuzz
