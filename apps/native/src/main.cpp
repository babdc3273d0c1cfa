#include "lib/embedded_bundle.h"
#include "lib/startup.h"

int main(int argc, char** argv) {
    return quorvel::run(quorvel::embedded::bundle(), std::vector<std::string>(argv + 1, argv + argc));
}
