#pragma once
// Ctrl+C, Ctrl+Break and the console's close box while a run collects. The first interruption
// asks the engine to stop: the command in progress ends at once and the run ends as a stopped
// run, its result log and configuration archived. A second one ends the process at once. Closing
// the console asks for the stop too and gives the run the few seconds the system allows.
#include "engine/zep.h"

namespace zepcli {

// The exit code of a run that was stopped.
constexpr int kExitStopped = 2;

// From now on, console control events stop the engine's run.
void handleInterruptions(Cdiagcore& engine);
// The run has been archived and reported: a close event waiting for it may let the process end.
void runReported();

// Called on the event's thread once a stop has been asked for; null for none. The notice is
// not called any more once this returns.
void setStopNotice(ZepCallback notice, void* context);

}  // namespace zepcli
