// The process's allocator policy for large blocks (glibc only).
#include "kit/core/AllocatorPolicy.h"

#include <QString>
#include <QtGlobal>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace kit {

bool applyAllocatorPolicy() {
    if (qEnvironmentVariable("VELMORA_ALLOCATOR") == QLatin1String("system"))
        return false;
#ifdef __GLIBC__
    return mallopt(M_MMAP_THRESHOLD, 128 * 1024) == 1;
#else
    return false;
#endif
}

} // namespace kit
