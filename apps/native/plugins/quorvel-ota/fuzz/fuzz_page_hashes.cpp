// Scans arbitrary page bytes for inline scripts; every source must have the policy's form.
#include "ota/page_hashes/page_hashes.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view page(reinterpret_cast<const char*>(data), size);
    for (auto const& source : quorvel::ota::page_hashes(page)) {
        if (source.size() != 53 || !source.starts_with("'sha256-") || !source.ends_with("='"))
            std::abort();
    }
    return 0;
}
