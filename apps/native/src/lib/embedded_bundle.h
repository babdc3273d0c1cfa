#pragma once

#include "asset/embedded_provider.h"

namespace quorvel::embedded {

// The web bundle linked into this variant of the program (generated at build time).
shell::EmbeddedBundle bundle();

}
