/*
 * Keyboard navigation for the window: FocusNextStop walks Qt's focus chain in either direction to
 * the next visible IsFocusStop widget inside the window, and PageKeys, an application-wide event
 * filter, turns page keys into a wrapped page switch plus focus on the new page's first stop.
 */
#include "app/widgets/focus_order.h"

#include "app/widgets/controls.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>

namespace app {

bool FocusNextStop(QWidget& window, bool next) {
    QWidget* start = window.focusWidget() ? window.focusWidget() : &window;
    for (QWidget* w = start;;) {
        w = next ? w->nextInFocusChain() : w->previousInFocusChain();
        // Back at the start means a full lap found no stop, so the focus stays where it was.
        if (w == start) return false;
        if (w != &window && window.isAncestorOf(w) && IsFocusStop(*w) && w->isVisibleTo(&window)) {
            w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
}

int PageStepForKey(int key, Qt::KeyboardModifiers modifiers) {
    // Keypad keys count the same, so the keypad flag is dropped before the modifiers are compared.
    modifiers &= ~Qt::KeypadModifier;
    if (modifiers == Qt::ControlModifier) {
        if (key == Qt::Key_Tab || key == Qt::Key_PageDown) return 1;
        if (key == Qt::Key_PageUp) return -1;
    }
    // X11 turns Shift+Tab into Backtab; other platforms keep Tab.
    if (modifiers == (Qt::ControlModifier | Qt::ShiftModifier) && (key == Qt::Key_Tab || key == Qt::Key_Backtab))
        return -1;
    return 0;
}

int WrappedPage(int current, int step, int count) {
    // The inner % is negative for a negative sum: current 0, step -1, count 3 gives -1 % 3 = -1,
    // then (-1 + 3) % 3 = 2.
    return ((current + step) % count + count) % count;
}

// Filtering the whole application sees a key before any control does, so the
// controls that take Ctrl+Tab themselves (multi-line boxes) switch pages too.
PageKeys::PageKeys(QWidget& window, TabControl& pages) : QObject(&window), window_(window), pages_(pages) {
    QCoreApplication::instance()->installEventFilter(this);
}

bool PageKeys::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType() ||
        static_cast<QWidget*>(watched)->window() != &window_)
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    const int step = PageStepForKey(key->key(), key->modifiers());
    if (step == 0) return false;
    pages_.setCurrentIndex(WrappedPage(pages_.currentIndex(), step, pages_.count()));
    if (QWidget* first = FirstFocusStop(*pages_.page(pages_.currentIndex()))) first->setFocus(Qt::TabFocusReason);
    return true;
}

}  // namespace app
