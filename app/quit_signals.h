// Ending the program cleanly when it is asked to: logging out, a terminal
// closed or Ctrl+C send SIGTERM, SIGHUP or SIGINT, and their default ends the
// program on the spot, leaving the drag folder behind.
#pragma once

class QCoreApplication;

// From now on SIGTERM, SIGINT and SIGHUP make `app` leave its event loops, so
// that exec() returns and everything is released as after closing the window.
// The signal handler only writes to a pipe; the quitting happens on the event
// loop, at the next chance it gets.
void QuitOnTerminationSignals(QCoreApplication& app);

// True once one of those signals came or the last window was closed: a wait
// that holds the window's thread (a fetch, a picture check) stops then.
bool EndRequested();
