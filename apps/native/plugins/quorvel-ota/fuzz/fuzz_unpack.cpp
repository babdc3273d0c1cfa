// Unpacks arbitrary archive bytes into a fresh staging directory; nothing may appear
// outside it, and only regular files and directories inside it.
#include "ota/update/unpack.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Made once per process; the process id in the name keeps parallel fuzzing processes apart.
    static const fs::path root = [] {
        auto base = fs::temp_directory_path() / ("quorvel-fuzz-unpack-" + std::to_string(::getpid()));
        fs::create_directories(base);
        return base;
    }();
    // The archive sits beside work, not inside it, so the scan below never meets it.
    auto const archive = root / "archive.tar.gz";
    auto const work = root / "work";
    auto const staging = work / "staging";
    // Emptying work for each input keeps leftovers of an earlier input from counting against this
    // one.
    fs::remove_all(work);
    fs::create_directories(work);
    {
        std::ofstream out(archive, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    (void)quorvel::ota::unpack_archive(archive, staging);
    // Anything in work besides staging means the unpacker wrote outside its target.
    for (auto const& entry : fs::directory_iterator(work)) {
        if (entry.path() != staging)
            std::abort();
    }
    if (fs::exists(staging)) {
        // Staging may be missing after a rejected archive; where it exists, any link or special
        // file inside it aborts the run.
        for (auto const& entry : fs::recursive_directory_iterator(staging)) {
            if (entry.is_symlink() || !(entry.is_regular_file() || entry.is_directory()))
                std::abort();
        }
    }
    return 0;
}
