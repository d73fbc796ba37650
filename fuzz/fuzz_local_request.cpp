// A whole request to the local web server, bytes as a client sends them (ranges and bodies
// included), through the server's own head reading and file answer. Whatever is asked, the
// answer never carries a byte from outside the root and its length is what it announces.
#include "FuzzSupport.h"
#include "kit/net/HttpRequestHead.h"
#include "kit/net/LocalFileServer.h"
#include "kit/net/ReadOnlyHttpServer.h"

#include <QTemporaryDir>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

fs::path& root() {
    static fs::path path;
    return path;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::useTemporaryHome();
    // A root with a title folder, a file outside it and links pointing in and out.
    static QTemporaryDir dir;
    const fs::path base(dir.path().toStdString());
    root() = base / "KKVMMedias";
    fs::create_directories(root() / "t1");
    std::ofstream(root() / "t1/seg0.ts") << "segment-bytes-0123456789";
    std::ofstream(root() / "t1/empty.ts") << "";
    std::ofstream(base / "outside.txt") << "SECRET-OUTSIDE";
    fs::create_directory_symlink(base, root() / "linkout");
    fs::create_symlink(root() / "t1/seg0.ts", root() / "inside.ts");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view request(reinterpret_cast<const char*>(data), size);
    const std::string answer = kit::ReadOnlyHttpServer::answerBytes(
        request, [](const kit::HttpRequestHead& head, kit::HttpReply& reply) {
            kit::LocalFileServer::answer(root(), 8080, head, reply);
        });
    if (kit::HttpRequestHead::headEnd(request) == std::string_view::npos) {
        if (!answer.empty())
            std::abort(); // nothing is answered before the head is complete
        return 0;
    }
    if (answer.rfind("HTTP/1.1 ", 0) != 0 || answer.find("SECRET-OUTSIDE") != std::string::npos)
        std::abort();
    const auto end = answer.find("\r\n\r\n");
    const auto at = answer.find("Content-Length: ");
    if (end == std::string::npos || at == std::string::npos || at > end)
        std::abort();
    const bool head = request.rfind("HEAD ", 0) == 0;
    const std::size_t announced = std::strtoull(answer.c_str() + at + 16, nullptr, 10);
    if (!head && answer.size() - end - 4 != announced)
        std::abort();
    return 0;
}
