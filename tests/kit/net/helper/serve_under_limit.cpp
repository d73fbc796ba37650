// The local web server in a process whose open-file limit is 256, so that tests of hostile
// clients leave the test binary's own limit alone.
//   serve_under_limit ROOT
// Prints "port N". Meanwhile it does what the rest of the program does (opens a database and a
// file) every 50 ms, and answers each "report" line on its input with
//   "report FAILED_DATABASE_OPENS FAILED_FILE_OPENS MOST_SOCKETS SERVER_CPU_MS"
// (the CPU time of the process less that of its probes). Ends at the end of its input.
#include "kit/db/Database.h"
#include "kit/net/LocalFileServer.h"

#include <QString>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// The sockets open at one moment. The listing is no snapshot: while it is read, a socket already
// listed can close and a new one take a number further on, and both would count. So each socket
// listed is counted only when its number still names it after the listing: every one counted was
// open at the listing's end.
int socketCount() {
    const auto linkOf = [](const std::string& fd) {
        char target[64] = {};
        const std::string link = "/proc/self/fd/" + fd;
        return ::readlink(link.c_str(), target, sizeof target - 1) > 0 ? std::string(target)
                                                                       : std::string();
    };
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir)
        return -1;
    std::vector<std::pair<std::string, std::string>> listed;
    while (dirent* entry = ::readdir(dir))
        if (std::string target = linkOf(entry->d_name); target.rfind("socket:", 0) == 0)
            listed.emplace_back(entry->d_name, std::move(target));
    ::closedir(dir);
    return static_cast<int>(std::count_if(listed.begin(), listed.end(), [&](const auto& fd) {
        return linkOf(fd.first) == fd.second;
    }));
}

long cpuMs(clockid_t clock) {
    timespec t{};
    ::clock_gettime(clock, &t);
    return t.tv_sec * 1000L + t.tv_nsec / 1'000'000L;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: serve_under_limit ROOT\n");
        return 2;
    }
    const rlimit limit{256, 256};
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 1;
    const std::string root = argv[1];
    kit::LocalFileServer::Options options;
    options.port = 0;
    kit::LocalFileServer server(root, options);
    if (!server.start())
        return 1;
    std::printf("port %d\n", server.port());
    std::fflush(stdout);

    std::atomic<int> failedDatabase{0};
    std::atomic<int> failedFile{0};
    std::atomic<int> mostSockets{0};
    std::atomic<long> probeCpuMs{0};
    std::mutex mutex;
    std::condition_variable stopped;
    bool stop = false;
    std::thread probes([&] {
        const QString dbPath = QString::fromStdString(root + "/../probe.db");
        const std::string filePath = root + "/../probe.txt";
        std::unique_lock lock(mutex);
        while (!stop) {
            kit::db::Database db;
            if (!db.open(dbPath) || !db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS t(x)")))
                ++failedDatabase;
            const int fd = ::open(filePath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            if (fd < 0)
                ++failedFile;
            else
                ::close(fd);
            mostSockets = std::max(mostSockets.load(), socketCount());
            probeCpuMs = cpuMs(CLOCK_THREAD_CPUTIME_ID);
            stopped.wait_for(lock, std::chrono::milliseconds(50));
        }
    });
    for (std::string line; std::getline(std::cin, line);) {
        if (line == "report") {
            std::printf("report %d %d %d %ld\n", failedDatabase.load(), failedFile.load(),
                        mostSockets.load(), cpuMs(CLOCK_PROCESS_CPUTIME_ID) - probeCpuMs);
            std::fflush(stdout);
        }
    }
    {
        std::lock_guard lock(mutex);
        stop = true;
    }
    stopped.notify_all();
    probes.join();
    server.stop();
    return 0;
}
