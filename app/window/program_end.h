// Whether the program has been asked to end, for the waits that hold the
// window's thread.
#pragma once

namespace app {

// Asks the program to end: a termination signal came, or the last window
// was closed. From then on EndRequested() is true.
void RequestEnd();

// Whether RequestEnd was called: a fetch or a picture check stops waiting.
bool EndRequested();

}  // namespace app
