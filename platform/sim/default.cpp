#include "platform/sim/sim_platform.h"

namespace zep {

// Off Windows the engine runs against a simulated Windows 7 computer.
Platform defaultPlatform() {
    static sim::SimPlatform machine(sim::Recorded::Win7SP1);
    return machine.platform();
}

}  // namespace zep
