#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace quorvel::ota {

using Sha256Digest = std::array<std::uint8_t, 32>;

// A running SHA-256 over data that arrives in pieces (a download, a file read in chunks).
// OpenSSL picks the hardware-accelerated implementation where the CPU has one.
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void update(std::span<const std::uint8_t> bytes);
    void update(std::string_view bytes);
    Sha256Digest finish();

private:
    void* m_context;
};

Sha256Digest sha256(std::string_view bytes);

// Lower-case hexadecimal, the digest form of the update feed and the manifest.
std::string to_hex(std::span<const std::uint8_t> bytes);

}
