// Times the start decision over an installed bundle against the floor it cannot beat: reading
// and hashing every file of the bundle once.
//
//   runtime_bench compare APP_DATA_DIR PUBLIC_KEY WWW_DIR RUNS
//
// prints "DECISION_MS HASH_MS VERIFY_MS", the medians of RUNS runs of the start decision, of
// hashing every file once, and of the bundle directory verification inside the decision. The
// three alternate, so that a machine that gets busier or quieter during the run weighs on all
// of them alike.

#include "ota/formats/digest.h"
#include "ota/log/log.h"
#include "ota/startup/start_decision.h"
#include "ota/state/context.h"
#include "ota/verify/verify_bundle.h"
#include "version.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace quorvel::ota;
using quorvel::LogLevel;

double median(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

template <typename Work> double time_ms(Work&& work) {
    auto const start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

int compare(const fs::path& app_data_dir, const std::string& public_key, const fs::path& www, int runs) {
    set_log_sink([](LogLevel, std::string_view, std::string_view) {});
    std::vector<fs::path> files;
    for (auto const& entry : fs::recursive_directory_iterator(www)) {
        if (entry.is_regular_file())
            files.push_back(entry.path());
    }
    // The digests go somewhere the optimiser cannot see through.
    static volatile std::uint8_t sink = 0;
    std::string bytes;
    auto hash_all = [&] {
        for (auto const& file : files) {
            std::ifstream in(file, std::ios::binary);
            bytes.resize(fs::file_size(file));
            in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            sink = sink ^ sha256(bytes)[0];
        }
    };
    bool served = true;
    auto decide = [&] {
        OtaContext context(OtaContextInit{.embedded_version = "1.0.0+bench",
                .embedded_created_at = "2026-01-01T00:00:00.000Z",
                .app_version = std::string(quorvel::k_product_version),
                .update_url = "",
                .public_key = public_key,
                .enabled = true});
        served = served && !ensure_start_decision(context, app_data_dir).is_embedded();
    };
    // One round of each first, so that both start from a warm page cache.
    hash_all();
    decide();
    std::vector<double> decisions;
    std::vector<double> hashes;
    std::vector<double> verifies;
    for (int i = 0; i < runs; ++i) {
        decisions.push_back(time_ms(decide));
        hashes.push_back(time_ms(hash_all));
        verifies.push_back(time_ms([&] {
            sink = sink ^ verify_bundle_dir(app_data_dir / "ota" / "2.0.0_bench", public_key).has_value();
        }));
    }

    if (!served) {
        std::fprintf(stderr, "runtime_bench: the installed bundle was not served\n");
        return 1;
    }
    std::printf("%.2f %.2f %.2f\n", median(decisions), median(hashes), median(verifies));
    return 0;
}

}

int main(int argc, char** argv) {
    std::vector<std::string> const args(argv + 1, argv + argc);
    if (args.size() == 5 && args[0] == "compare")
        return compare(args[1], args[2], args[3], std::stoi(args[4]));
    std::fprintf(stderr, "usage: runtime_bench compare APP_DATA_DIR PUBLIC_KEY WWW_DIR RUNS\n");
    return 2;
}
