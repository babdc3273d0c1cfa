// Times the start decision over an installed bundle against the floor it cannot beat: reading
// and hashing every file of the bundle once.
//
//   runtime_bench decide APP_DATA_DIR PUBLIC_KEY RUNS   median milliseconds of the start decision
//   runtime_bench hash WWW_DIR RUNS                      median milliseconds of hashing every file

#include "ota/mod/context.h"
#include "ota/mod/log.h"
#include "ota/mod/start_decision.h"
#include "ota/model/digest.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace quorvel::ota;

double median_ms(int runs, const std::function<void()>& work) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        auto const start = std::chrono::steady_clock::now();
        work();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

int decide(const fs::path& app_data_dir, const std::string& public_key, int runs) {
    set_log_sink([](LogLevel, std::string_view, std::string_view) { });
    bool served = true;
    auto const ms = median_ms(runs, [&] {
        OtaContext context(OtaContextInit { .embedded_version = "1.0.0+bench", .embedded_created_at = "2026-01-01T00:00:00.000Z",
            .app_version = "1.58.0", .update_url = "", .public_key = public_key, .enabled = true });
        served = served && !ensure_start_decision(context, app_data_dir).is_embedded();
    });
    if (!served) {
        std::fprintf(stderr, "runtime_bench: the installed bundle was not served\n");
        return 1;
    }
    std::printf("%.2f\n", ms);
    return 0;
}

int hash(const fs::path& www, int runs) {
    std::vector<fs::path> files;
    for (auto const& entry : fs::recursive_directory_iterator(www)) {
        if (entry.is_regular_file())
            files.push_back(entry.path());
    }
    // The digests go somewhere the optimiser cannot see through.
    static volatile std::uint8_t sink = 0;
    std::string bytes;
    auto const ms = median_ms(runs, [&] {
        for (auto const& file : files) {
            std::ifstream in(file, std::ios::binary);
            bytes.resize(fs::file_size(file));
            in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            sink = sink ^ sha256(bytes)[0];
        }
    });
    std::printf("%.2f\n", ms);
    return 0;
}

}

int main(int argc, char** argv) {
    std::vector<std::string> const args(argv + 1, argv + argc);
    if (args.size() == 4 && args[0] == "decide")
        return decide(args[1], args[2], std::stoi(args[3]));
    if (args.size() == 3 && args[0] == "hash")
        return hash(args[1], std::stoi(args[2]));
    std::fprintf(stderr, "usage: runtime_bench decide APP_DATA_DIR PUBLIC_KEY RUNS | hash WWW_DIR RUNS\n");
    return 2;
}
