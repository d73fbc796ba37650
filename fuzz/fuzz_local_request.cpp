// A request to the local web server: the Host header (first line of the input) and the decoded
// path (the rest). A path that is accepted must name something inside the root.
#include "FuzzSupport.h"
#include "kit/net/LocalFileServer.h"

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
    std::ofstream(root() / "t1/seg0.ts") << "segment";
    std::ofstream(base / "outside.txt") << "secret";
    fs::create_directory_symlink(base, root() / "linkout");
    fs::create_symlink(root() / "t1/seg0.ts", root() / "inside.ts");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const auto newline = input.find('\n');
    const std::string host = newline == std::string::npos ? input : input.substr(0, newline);
    const std::string path = newline == std::string::npos ? "/" : input.substr(newline + 1);
    (void)kit::LocalFileServer::acceptsHost(host, 8080);
    const auto file = kit::LocalFileServer::confinedPath(root(), path);
    if (file) {
        // Confinement is the point: anything accepted lies under the root.
        const fs::path base = fs::weakly_canonical(root());
        const auto [b, f] = std::mismatch(base.begin(), base.end(), file->begin(), file->end());
        if (b != base.end())
            std::abort();
    }
    return 0;
}
