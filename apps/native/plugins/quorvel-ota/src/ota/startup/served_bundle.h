#pragma once

#include "ota/state/state.h"
#include "ota/verify/loaded_bundle.h"

#include <memory>

namespace quorvel::ota {

// The start decision's choice of an installed bundle, with the active slot's values of
// this start.
struct ServedBundle : Slot {
    LoadedBundle bundle;
};

// The result the start decision stores once per process: the embedded bundle (no served
// bundle) or an installed one. Shared, never changed after it is stored.
struct StartDecision {
    std::shared_ptr<const ServedBundle> served;

    static StartDecision embedded() { return {}; }
    bool is_embedded() const { return !served; }
};

}
