// The instance channel's framing: the bytes of one connection, cut into the pieces they arrive
// in (the first byte picks the piece size), read as the running instance reads them.
#include "FuzzSupport.h"
#include "shell/InstanceMessageReader.h"

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::useTemporaryHome();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const qsizetype piece = qsizetype(data[0]) * 61 + 1;
    const QByteArray input = fuzz::bytes(data + 1, size - 1);
    InstanceMessageReader reader;
    for (qsizetype at = 0; at < input.size(); at += piece)
        reader.append(input.mid(at, piece));
    // The outcome never depends on how the bytes were cut.
    InstanceMessageReader whole;
    whole.append(input);
    if (whole.state() != reader.state() || whole.message() != reader.message())
        std::abort();
    const qsizetype end = input.indexOf('\n');
    const bool lineInBound = end >= 0 && end <= InstanceMessageReader::kMaxMessage;
    if ((reader.state() == InstanceMessageReader::State::Message) != lineInBound)
        std::abort();
    return 0;
}
