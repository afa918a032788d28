// The window while a fetch or a picture check holds its thread.
#pragma once

#include <QObject>

namespace app {

// While it lives, on the stack around a waiting call: the wait cursor, and
// clicks, keys, wheel, touch and input method dropped.
class BusyWhileFetching : public QObject {
public:
    BusyWhileFetching();
    ~BusyWhileFetching() override;

    // For the waiting call every few tens of milliseconds: the window repaints
    // and answers its window manager; false once EndRequested(): abandon.
    bool keepWaiting();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace app
