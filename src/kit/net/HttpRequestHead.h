// The request line and header fields of an HTTP/1.x request, read by our servers before any
// body: they decide from these alone (method, Host, peer address, announced length).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kit {

struct HttpRequestHead {
    std::string method;
    std::string target; // as sent
    std::string path;   // the target's path, percent-decoded
    std::string query;  // after "?", as sent
    int minorVersion = 1;
    std::vector<std::pair<std::string, std::string>> fields;
    std::string peer; // the client's address, set by the server

    // The first field of that name (any case), or empty.
    std::string field(std::string_view name) const;
    bool hasField(std::string_view name) const;
    // A Transfer-Encoding, or a Content-Length other than 0 (a malformed one counts).
    bool announcesBody() const;
    // HTTP/1.1 unless "Connection: close"; HTTP/1.0 only with "Connection: keep-alive".
    bool keepAlive() const;

    // Where the head in `bytes` ends (just past its empty line), or npos while it has not ended.
    static std::size_t headEnd(std::string_view bytes);
    // Parses a complete head (as headEnd delimits it); nothing when it is not HTTP/1.x, a line is
    // malformed or the target is not an absolute path.
    static std::optional<HttpRequestHead> parse(std::string_view head);
};

// One byte range of a Range field against a body of `size` bytes.
struct ByteRange {
    enum class Kind { Whole, Part, Unsatisfiable };
    Kind kind = Kind::Whole;
    std::uint64_t first = 0;
    std::uint64_t last = 0; // inclusive
};
// "bytes=a-b", "bytes=a-" and "bytes=-n": one satisfiable range is a part. An empty field and
// several ranges ask for the whole body; a malformed field or a range outside the body is
// unsatisfiable.
ByteRange byteRangeOf(std::string_view field, std::uint64_t size);

} // namespace kit
