// Times the cut of a long title to a folder name's byte budget (done on the main thread at every
// addition of a download). Usage: bench_cut_title [characters]
#include "download/DownloadPaths.h"

#include <QElapsedTimer>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    const int length = argc > 1 ? std::atoi(argv[1]) : 50000;
    struct Shape {
        const char* name;
        QString text;
    } shapes[] = {
        {"CJK", QString(length, QChar(0x4e2d))},
        {"ASCII", QString(length, QLatin1Char('a'))},
        {"pairs", QString::fromUtf8("😀").repeated(length / 2)},
    };
    // The best of five runs: the machine's other work only ever adds time.
    for (const auto& s : shapes) {
        double best = 1e18;
        QString cut;
        for (int run = 0; run < 5; ++run) {
            QElapsedTimer timer;
            timer.start();
            cut = DownloadPaths::cutToBytes(s.text, DownloadPaths::kMaxFolderNameBytes);
            best = std::min(best, timer.nsecsElapsed() / 1e6);
        }
        std::printf("%-6s %d characters -> %lld: %.3f ms\n", s.name, int(s.text.size()),
                    static_cast<long long>(cut.size()), best);
    }
    return 0;
}
