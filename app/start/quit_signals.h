// Ending the program cleanly when it is asked to: logging out, a terminal
// closed or Ctrl+C send SIGTERM, SIGHUP or SIGINT, and their default ends the
// program on the spot, leaving the drag folder behind.
#pragma once

class QCoreApplication;

namespace app {

// From now on SIGTERM, SIGINT and SIGHUP make `app` leave its event loops, so
// exec() returns and everything is released as after closing the window; they
// and the last window closed call RequestEnd(), ending any wait on the way.
void QuitOnTerminationSignals(QCoreApplication& app);

}  // namespace app
