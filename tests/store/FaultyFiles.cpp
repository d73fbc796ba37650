/*
 * Puts a layer over SQLite's default file system that makes main database files fail in a chosen
 * way. While a FaultyFiles object lives, its layer is the default, so a connection opened without
 * naming another goes through openFile, which opens the real file and installs kMethods. Those
 * methods forward to the real file, apart from the reads the fault blocks. The fault and the real
 * layer are globals shared by every open file, so keep one object at a time and close its
 * connections before it goes.
 */
#include "FaultyFiles.h"

#include <sqlite3.h>

namespace storetest {

namespace {

FaultyFiles::Fault g_fault = FaultyFiles::Fault::ReadOnly;
sqlite3_vfs* g_real = nullptr;

// Ours first, the real layer's file right behind it in the same allocation.
struct File {
    // Must stay first: SQLite passes a pointer to this member, and ours() casts it back to the
    // whole File.
    sqlite3_file base;
    sqlite3_file* real;
    bool mainDb;
};

File* ours(sqlite3_file* f) {
    return reinterpret_cast<File*>(f);
}
sqlite3_file* real(sqlite3_file* f) {
    return ours(f)->real;
}
const sqlite3_io_methods& realMethods(sqlite3_file* f) {
    return *real(f)->pMethods;
}
bool failsReads(sqlite3_file* f) {
    return ours(f)->mainDb &&
           (g_fault == FaultyFiles::Fault::ReadError || g_fault == FaultyFiles::Fault::Unreadable);
}

int closeFile(sqlite3_file* f) {
    return realMethods(f).xClose(real(f));
}
int read(sqlite3_file* f, void* buffer, int amount, sqlite3_int64 offset) {
    // ReadError lets reads that start in the first 4096 bytes through, so one at offset 0 succeeds
    // and one at 4096 fails; Unreadable fails both. Journals and other files read normally.
    if (failsReads(f) && (offset >= 4096 || g_fault == FaultyFiles::Fault::Unreadable))
        return SQLITE_IOERR_READ;
    return realMethods(f).xRead(real(f), buffer, amount, offset);
}
int write(sqlite3_file* f, const void* buffer, int amount, sqlite3_int64 offset) {
    return realMethods(f).xWrite(real(f), buffer, amount, offset);
}
int truncate(sqlite3_file* f, sqlite3_int64 size) {
    return realMethods(f).xTruncate(real(f), size);
}
int sync(sqlite3_file* f, int flags) {
    return realMethods(f).xSync(real(f), flags);
}
int fileSize(sqlite3_file* f, sqlite3_int64* size) {
    return realMethods(f).xFileSize(real(f), size);
}
int lock(sqlite3_file* f, int level) {
    return realMethods(f).xLock(real(f), level);
}
int unlock(sqlite3_file* f, int level) {
    return realMethods(f).xUnlock(real(f), level);
}
int checkReservedLock(sqlite3_file* f, int* out) {
    return realMethods(f).xCheckReservedLock(real(f), out);
}
int fileControl(sqlite3_file* f, int op, void* arg) {
    return realMethods(f).xFileControl(real(f), op, arg);
}
int sectorSize(sqlite3_file* f) {
    return realMethods(f).xSectorSize(real(f));
}
int deviceCharacteristics(sqlite3_file* f) {
    return realMethods(f).xDeviceCharacteristics(real(f));
}
int shmMap(sqlite3_file* f, int page, int size, int extend, void volatile** out) {
    return realMethods(f).xShmMap(real(f), page, size, extend, out);
}
int shmLock(sqlite3_file* f, int offset, int n, int flags) {
    return realMethods(f).xShmLock(real(f), offset, n, flags);
}
void shmBarrier(sqlite3_file* f) {
    realMethods(f).xShmBarrier(real(f));
}
int shmUnmap(sqlite3_file* f, int deleteFlag) {
    return realMethods(f).xShmUnmap(real(f), deleteFlag);
}
int fetch(sqlite3_file* f, sqlite3_int64 offset, int amount, void** out) {
    // SQLITE_OK with a null page means "not mapped", not an error, and SQLite then falls back to
    // xRead.
    if (failsReads(f)) { // no mapped pages: every read goes through read()
        *out = nullptr;
        return SQLITE_OK;
    }
    return realMethods(f).xFetch(real(f), offset, amount, out);
}
int unfetch(sqlite3_file* f, sqlite3_int64 offset, void* page) {
    return realMethods(f).xUnfetch(real(f), offset, page);
}

const sqlite3_io_methods kMethods = {
    3,
    closeFile,
    read,
    write,
    truncate,
    sync,
    fileSize,
    lock,
    unlock,
    checkReservedLock,
    fileControl,
    sectorSize,
    deviceCharacteristics,
    shmMap,
    shmLock,
    shmBarrier,
    shmUnmap,
    fetch,
    unfetch,
};

int openFile(sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* outFlags) {
    File* file = ours(f);
    // The room past File exists because the constructor adds the real layer's szOsFile to ours.
    file->real = reinterpret_cast<sqlite3_file*>(file + 1);
    file->mainDb = (flags & SQLITE_OPEN_MAIN_DB) != 0;
    // CREATE goes along with READWRITE, since SQLite allows it only together with that flag.
    if (file->mainDb && g_fault == FaultyFiles::Fault::ReadOnly)
        flags = (flags & ~(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)) | SQLITE_OPEN_READONLY;
    int out = 0;
    const int rc = g_real->xOpen(g_real, name, file->real, flags, &out);
    if (outFlags)
        *outFlags = out;
    // SQLite calls xClose whenever pMethods is set, even after a failed open, so this mirrors what
    // the real layer left.
    f->pMethods = file->real->pMethods ? &kMethods : nullptr;
    return rc;
}

} // namespace

struct FaultyFiles::Layer {
    sqlite3_vfs vfs{};
};

FaultyFiles::FaultyFiles(Fault fault) : m_layer(std::make_unique<Layer>()) {
    g_fault = fault;
    g_real = sqlite3_vfs_find(nullptr);
    // The copy keeps the real pAppData and the other callbacks, so deletes and access checks work
    // unchanged.
    m_layer->vfs = *g_real;
    m_layer->vfs.pNext = nullptr;
    m_layer->vfs.zName = "velmora-test-faulty";
    m_layer->vfs.szOsFile = int(sizeof(File)) + g_real->szOsFile;
    m_layer->vfs.xOpen = openFile;
    sqlite3_vfs_register(&m_layer->vfs, 1);
}

FaultyFiles::~FaultyFiles() {
    // SQLite holds a pointer into m_layer, so it is unregistered before the member is freed.
    sqlite3_vfs_unregister(&m_layer->vfs);
}

} // namespace storetest
