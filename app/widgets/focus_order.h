// How the keyboard moves through the window: Tab and Shift+Tab through every
// focus stop (IsFocusStop), and the keys that switch pages from anywhere.
#pragma once

#include <QObject>

class QWidget;

namespace app {

class TabControl;

// Moves the focus from the focused widget of `window` to the next (or, with
// `next` false, the previous) visible focus stop inside it, wrapping around;
// false when there is none to move to. What a window's focusNextPrevChild
// does, with every radio box a stop of its own.
bool FocusNextStop(QWidget& window, bool next);

// +1 for a key that selects the next page (Ctrl+Tab, Ctrl+PageDown), -1 for
// one that selects the previous page (Ctrl+Shift+Tab, Ctrl+PageUp), 0 for
// any other key; keypad keys count the same.
int PageStepForKey(int key, Qt::KeyboardModifiers modifiers);

// The page `step` pages away from `current` among `count`, wrapping around.
int WrappedPage(int current, int step, int count);

// A page key (PageStepForKey) on any widget of `window`, multi-line boxes
// included, selects the page WrappedPage gives on `pages` and focuses its
// first focus stop. A child of `window`.
class PageKeys : public QObject {
public:
    PageKeys(QWidget& window, TabControl& pages);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget& window_;
    TabControl& pages_;
};

}  // namespace app
