// A layer over SQLite's own file access that fails the way a disk or a mount does, for tests of
// what the program makes of a database it cannot fully use. While it lives it is SQLite's default,
// so the program's own open goes through it; only main database files are affected.
#pragma once

#include <memory>

namespace storetest {

class FaultyFiles {
public:
    enum class Fault {
        ReadOnly,   // opened for reading only, as a read-only or immutable file is
        ReadError,  // reads past the first page fail with an I/O error
        Unreadable, // every read fails with an I/O error, the first bytes included
    };
    explicit FaultyFiles(Fault fault);
    ~FaultyFiles();
    FaultyFiles(const FaultyFiles&) = delete;
    FaultyFiles& operator=(const FaultyFiles&) = delete;

private:
    struct Layer;
    std::unique_ptr<Layer> m_layer;
};

} // namespace storetest
