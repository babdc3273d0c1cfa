// The program as it ships, plus one hook that reports when the first page has finished
// loading: the benchmark's measuring point. Prints "loaded <unix seconds with nanoseconds>".
#include "lib/embedded_bundle.h"
#include "lib/startup.h"

#include <cstdio>
#include <ctime>

int main(int argc, char** argv) {
    quorvel::shell::Plugin probe;
    probe.name = "bench-probe";
    probe.on_page_load = [reported = false](
                                 quorvel::shell::AppHandle&, const quorvel::shell::PageLoadEvent& event) mutable {
        if (reported || event.kind != quorvel::shell::PageLoadEvent::Kind::Finished)
            return;
        reported = true;
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        std::printf("loaded %lld.%09ld\n", static_cast<long long>(now.tv_sec), now.tv_nsec);
        std::fflush(stdout);
    };
    std::vector<quorvel::shell::Plugin> extra;
    extra.push_back(std::move(probe));
    return quorvel::run(quorvel::embedded::bundle(), std::vector<std::string>(argv + 1, argv + argc), std::move(extra));
}
