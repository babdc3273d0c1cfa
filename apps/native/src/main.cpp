#include "lib/embedded_bundle.h"
#include "lib/startup.h"
#include "runtime/runtime.h"

#include <chrono>

namespace {

// How long the exit waits for background work under way (an update check, a log write). Every
// file such work writes is published by a rename, so cutting it short loses nothing.
constexpr std::chrono::seconds k_shutdown_bound{3};

}

int main(int argc, char** argv) {
    int const status = quorvel::run(quorvel::embedded::bundle(), std::vector<std::string>(argv + 1, argv + argc));
    quorvel::shell::Runtime::global().shutdown(k_shutdown_bound);
    return status;
}
