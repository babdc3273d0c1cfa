// Times the package check of an update (read the file, BLAKE2b-512, Ed25519, global
// signature) the way the updater does it: the package mapped into memory, not copied.
// Usage: quorvel_updater_bench PUBLIC_KEY_FILE SIGNATURE_FILE PACKAGE [ROUNDS]
#include "minisign.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Reads the whole file as bytes; a file that cannot be opened yields an empty string rather than
// an error.
std::string read_text(char const* path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}

int main(int argc, char** argv) {
    using namespace quorvel::updater;
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s PUBLIC_KEY_FILE SIGNATURE_FILE PACKAGE [ROUNDS]\n", argv[0]);
        return 2;
    }
    // Three rounds unless given. atoi yields 0 for text that is not a number; then the loop never
    // runs and the 1e300 starting value is printed.
    int rounds = argc > 4 ? std::atoi(argv[4]) : 3;
    auto key = minisign::parse_public_key_file(read_text(argv[1]));
    auto signature = minisign::parse_signature_file(read_text(argv[2]));
    if (!key || !signature) {
        std::fprintf(stderr, "%s\n", (!key ? key.error() : signature.error()).c_str());
        return 1;
    }
    // The minimum over all rounds is reported, and size keeps the length found in the last round.
    double best_ms = 1e300;
    std::size_t size = 0;
    for (int round = 0; round < rounds; ++round) {
        auto start = std::chrono::steady_clock::now();
        // Each round opens and maps the file anew, so the time includes opening, mapping and the
        // page faults that read the package, not just hashing and the signature checks.
        int fd = ::open(argv[3], O_RDONLY | O_CLOEXEC);
        struct stat info { };
        if (fd < 0 || ::fstat(fd, &info) != 0 || info.st_size == 0) {
            std::perror(argv[3]);
            return 1;
        }
        size = static_cast<std::size_t>(info.st_size);
        void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        auto verdict = minisign::verify({static_cast<std::uint8_t const*>(mapped), size}, *key, *signature);
        ::munmap(mapped, size);
        ::close(fd);
        if (!verdict) {
            std::fprintf(stderr, "%s\n", verdict.error().c_str());
            return 1;
        }
        auto ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        best_ms = std::min(best_ms, ms);
    }
    // Bytes divided by 1048576 give MiB and milliseconds divided by 1000 give seconds: a 100 MiB
    // package checked in 250 ms prints 400 MiB/s.
    std::printf("%.1f ms (%.0f MiB/s)\n", best_ms, size / 1048576.0 / (best_ms / 1000));
    return 0;
}
