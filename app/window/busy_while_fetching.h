// The window while a fetch or a picture check holds its thread.
#pragma once

#include <QObject>

// While it lives: the wait cursor, and clicks and keys are dropped, so an
// impatient user's repeated clicks on a stalled service do not each start
// another fetch. Lives on the stack around the waiting call.
class BusyWhileFetching : public QObject {
public:
    BusyWhileFetching();
    ~BusyWhileFetching() override;

    // For the waiting call to hand in every few tens of milliseconds: the
    // window repaints and answers its window manager meanwhile. False once
    // the program is asked to end (a signal, the last window closed): the
    // wait is then to be abandoned.
    bool keepWaiting();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
