// A bare local web server over a folder, for the throughput comparison with nginx:
//   velmora_localserve ROOT PORT [THREADS] [SEND_CHUNK_BYTES]
// Serves until SIGINT or SIGTERM.
#include "kit/net/LocalFileServer.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s ROOT PORT [THREADS] [SEND_CHUNK_BYTES]\n", argv[0]);
        return 2;
    }
    kit::LocalFileServer::Options options;
    options.port = std::atoi(argv[2]);
    if (argc > 3) {
        options.threadCount = static_cast<std::size_t>(std::atoi(argv[3]));
    }
    if (argc > 4) {
        options.sendChunkSize = static_cast<std::size_t>(std::atol(argv[4]));
    }
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // Blocked before the server's threads exist, so only sigwait below sees them.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    kit::LocalFileServer server(argv[1], options);
    if (!server.start()) {
        std::fprintf(stderr, "cannot bind 127.0.0.1\n");
        return 1;
    }
    std::printf("serving %s on %s\n", argv[1], server.hostText().toUtf8().constData());
    std::fflush(stdout);
    int received = 0;
    sigwait(&signals, &received);
    server.stop();
    return 0;
}
