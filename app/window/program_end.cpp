#include "app/window/program_end.h"

namespace app {

namespace {

// Set on the window's thread only: the signal handler writes to a pipe, and
// the event loop calls RequestEnd.
bool endRequested = false;

}  // namespace

void RequestEnd() {
    endRequested = true;
}

bool EndRequested() {
    return endRequested;
}

}  // namespace app
