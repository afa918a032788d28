// The window while a fetch blocks it.
#pragma once

#include <QObject>

// While it lives: the wait cursor. When it goes: the clicks and keys given
// meanwhile are dropped, so an impatient user's repeated clicks on a stalled
// service do not each start another fetch. Lives on the stack around the
// blocking call.
class BusyWhileFetching : public QObject {
public:
    BusyWhileFetching();
    ~BusyWhileFetching() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
