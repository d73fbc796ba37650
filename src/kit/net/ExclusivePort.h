// Listening sockets that own their port. cpp-httplib's default socket options add SO_REUSEPORT,
// with which a second server (another window of the program, another backend) binds a port
// already served and the kernel hands each new connection to either one.
#pragma once

#include <httplib.h>

#include <sys/socket.h>

namespace kit {

// Keeps SO_REUSEADDR (a restart may bind over connections still closing) without SO_REUSEPORT.
inline void useExclusivePort(httplib::Server& server) {
    server.set_socket_options([](socket_t sock) {
        const int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
}

} // namespace kit
