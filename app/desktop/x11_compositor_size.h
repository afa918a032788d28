// The window's size where the compositor itself manages X windows.
#pragma once

#include <QSize>

class QWidget;

namespace app {

// For top-level `window` on X11 where the compositor is the window manager
// (sway's XWayland): whenever the compositor leaves it at a size other than
// `size` (logical pixels) while it holds no fullscreen or maximized state,
// the window asks for `size`: once, and again only after the compositor gave
// it `size` or ended such a state. Lives as a child of `window`.
void AskOwnSizeBackOnX11(QWidget& window, QSize size);

}  // namespace app
