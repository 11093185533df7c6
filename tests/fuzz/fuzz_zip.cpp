// Feeds arbitrary bytes to both reading sides: the in-memory archive extracts into memory, and the
// on-disk archive extracts into a fresh folder, which must hold everything it wrote.

#include "platform/foundation/Home.h"
#include "platform/foundation/Log.h"
#include "sharing/zip/ZPDataArchive.h"
#include "sharing/zip/ZPFileArchive.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    // The logger reads the user defaults: keep them out of the user's own data folder.
    static const bool home = [] {
        platform::Home::setRoot(
            (fs::temp_directory_path() / ("fuzz_zip_home." + std::to_string(::getpid()))).string());
        return true;
    }();
    (void)home;
    platform::LogCapture quiet;
    platform::Data data(bytes, bytes + size);
    if (auto archive = ZPDataArchive::archiveWithArchiveData(data))
        archive->inflateAll();

    static const fs::path work = fs::temp_directory_path() / ("fuzz_zip." + std::to_string(::getpid()));
    std::error_code error;
    fs::remove_all(work, error);
    fs::create_directories(work / "root", error);
    {
        std::ofstream out(work / "in.zip", std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(size));
    }
    if (auto archive = ZPFileArchive::archiveWithArchivePath((work / "in.zip").string()))
        archive->inflateToDirectory((work / "root/out").string(), false);
    // Anything beside "out" would be an escape from the target folder.
    for (const auto& item : fs::directory_iterator(work / "root", error)) {
        if (item.path().filename() != "out")
            __builtin_trap();
    }
    fs::remove_all(work, error);
    return 0;
}
