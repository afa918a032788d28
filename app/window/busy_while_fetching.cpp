#include "app/window/busy_while_fetching.h"

#include "app/window/program_end.h"

#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>

namespace app {

// Dropping input keeps an impatient user's repeated clicks on a stalled
// service from each starting another fetch.
BusyWhileFetching::BusyWhileFetching() {
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    QCoreApplication::instance()->installEventFilter(this);
}

BusyWhileFetching::~BusyWhileFetching() {
    // What was given while the thread was held arrives now, and goes.
    QCoreApplication::processEvents();
    QCoreApplication::instance()->removeEventFilter(this);
    QGuiApplication::restoreOverrideCursor();
}

bool BusyWhileFetching::keepWaiting() {
    QCoreApplication::processEvents();
    return !EndRequested();
}

bool BusyWhileFetching::eventFilter(QObject*, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    // A key bound to an action arrives there as this, past the key press.
    case QEvent::Shortcut:
    case QEvent::Wheel:
    case QEvent::InputMethod:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd: return true;
    default: return false;
    }
}

}  // namespace app
