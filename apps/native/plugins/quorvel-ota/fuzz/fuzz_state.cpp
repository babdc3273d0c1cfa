// Reads arbitrary state files; whatever reads must write back to text that reads the same.
#include "ota/state/state.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto state = quorvel::ota::parse_state(text);
    if (!state)
        return 0;
    quorvel::ota::blacklist_add(*state, "fuzz");
    auto written = quorvel::ota::serialize_state(*state);
    auto again = quorvel::ota::parse_state(written);
    if (!again || quorvel::ota::serialize_state(*again) != written)
        std::abort();
    return 0;
}
