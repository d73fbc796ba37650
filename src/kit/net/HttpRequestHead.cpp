// Parsing of request heads and byte ranges for our servers.
#include "kit/net/HttpRequestHead.h"

#include <algorithm>
#include <charconv>

namespace kit {

namespace {

bool sameText(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

bool isToken(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) {
        return c > 32 && c < 127 && c != ':' && c != '"' && c != '(' && c != ')' && c != ',' &&
               c != '/' && c != ';' && c != '<' && c != '>' && c != '=' && c != '?' && c != '@' &&
               c != '[' && c != ']' && c != '{' && c != '}' && c != '\\';
    });
}

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string percentDecoded(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && hexValue(s[i + 1]) >= 0 &&
            hexValue(s[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2])));
            i += 2;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

std::optional<std::uint64_t> number(std::string_view s) {
    std::uint64_t v = 0;
    if (s.empty() || s.size() > 19)
        return std::nullopt;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size())
        return std::nullopt;
    return v;
}

} // namespace

std::string HttpRequestHead::field(std::string_view name) const {
    for (const auto& [key, value] : fields)
        if (sameText(key, name))
            return value;
    return {};
}

bool HttpRequestHead::hasField(std::string_view name) const {
    return std::any_of(fields.begin(), fields.end(),
                       [&](const auto& f) { return sameText(f.first, name); });
}

bool HttpRequestHead::announcesBody() const {
    if (hasField("Transfer-Encoding"))
        return true;
    for (const auto& [key, value] : fields)
        if (sameText(key, "Content-Length") && number(trim(value)).value_or(1) != 0)
            return true;
    return false;
}

bool HttpRequestHead::keepAlive() const {
    const std::string connection = field("Connection");
    if (minorVersion == 0)
        return sameText(trim(connection), "keep-alive");
    return !sameText(trim(connection), "close");
}

std::size_t HttpRequestHead::headEnd(std::string_view bytes) {
    const std::size_t crlf = bytes.find("\r\n\r\n");
    const std::size_t lf = bytes.find("\n\n");
    if (crlf == std::string_view::npos && lf == std::string_view::npos)
        return std::string_view::npos;
    if (lf != std::string_view::npos && (crlf == std::string_view::npos || lf < crlf))
        return lf + 2;
    return crlf + 4;
}

std::optional<HttpRequestHead> HttpRequestHead::parse(std::string_view head) {
    HttpRequestHead out;
    std::size_t lineStart = 0;
    bool first = true;
    while (lineStart < head.size()) {
        std::size_t lineEnd = head.find('\n', lineStart);
        if (lineEnd == std::string_view::npos)
            lineEnd = head.size();
        std::string_view line = head.substr(lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty())
            break;
        if (line.find('\0') != std::string_view::npos)
            return std::nullopt;
        if (first) {
            first = false;
            const std::size_t a = line.find(' ');
            const std::size_t b = a == std::string_view::npos ? a : line.find(' ', a + 1);
            if (b == std::string_view::npos || line.find(' ', b + 1) != std::string_view::npos)
                return std::nullopt;
            const std::string_view method = line.substr(0, a);
            const std::string_view target = line.substr(a + 1, b - a - 1);
            const std::string_view version = line.substr(b + 1);
            if (!isToken(method) || target.empty() || target.front() != '/')
                return std::nullopt;
            if (version == "HTTP/1.1")
                out.minorVersion = 1;
            else if (version == "HTTP/1.0")
                out.minorVersion = 0;
            else
                return std::nullopt;
            out.method = std::string(method);
            out.target = std::string(target);
            const std::size_t q = target.find('?');
            out.path = percentDecoded(target.substr(0, q));
            if (q != std::string_view::npos)
                out.query = std::string(target.substr(q + 1));
            continue;
        }
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos || !isToken(line.substr(0, colon)))
            return std::nullopt;
        out.fields.emplace_back(std::string(line.substr(0, colon)),
                                std::string(trim(line.substr(colon + 1))));
    }
    if (first)
        return std::nullopt;
    return out;
}

ByteRange byteRangeOf(std::string_view field, std::uint64_t size) {
    ByteRange whole{ByteRange::Kind::Whole, 0, size == 0 ? 0 : size - 1};
    const ByteRange refused{ByteRange::Kind::Unsatisfiable, 0, 0};
    field = trim(field);
    if (field.empty())
        return whole;
    if (field.substr(0, 6) != "bytes=")
        return refused;
    const std::string_view spec = field.substr(6);
    if (spec.find(',') != std::string_view::npos) {
        // Several ranges: each must still be well formed; the answer is the whole body.
        std::size_t from = 0;
        while (from <= spec.size()) {
            std::size_t to = spec.find(',', from);
            if (to == std::string_view::npos)
                to = spec.size();
            const std::string_view one = trim(spec.substr(from, to - from));
            const std::size_t dash = one.find('-');
            if (dash == std::string_view::npos ||
                (dash == 0 && dash + 1 == one.size()) ||
                (dash > 0 && !number(one.substr(0, dash))) ||
                (dash + 1 < one.size() && !number(one.substr(dash + 1))))
                return refused;
            from = to + 1;
        }
        return whole;
    }
    const std::size_t dash = spec.find('-');
    if (dash == std::string_view::npos)
        return refused;
    const std::string_view a = spec.substr(0, dash);
    const std::string_view b = spec.substr(dash + 1);
    if (a.empty()) {
        const auto n = number(b);
        if (!n || *n == 0 || size == 0)
            return refused;
        return {ByteRange::Kind::Part, size - std::min(*n, size), size - 1};
    }
    const auto first = number(a);
    const auto last = b.empty() ? std::optional<std::uint64_t>(UINT64_MAX) : number(b);
    if (!first || !last || *first > *last || *first >= size)
        return refused;
    return {ByteRange::Kind::Part, *first, std::min(*last, size - 1)};
}

} // namespace kit
