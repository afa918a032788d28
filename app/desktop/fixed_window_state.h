// Keeps the fixed-layout window at its size and place on every desktop.
#pragma once

#include "app/desktop/caption_bar.h"

class QWidget;

namespace app {

// The size of the window's client area, which the control table's places
// were drawn for.
inline constexpr int kClientWidth = 600;
inline constexpr int kClientHeight = 324;

// Fixes top-level `window`'s size, minimize and close only: maximize,
// fullscreen and the sizes a compositor imposes (Wayland, sway's XWayland) are
// undone. Returns the kClientWidth x kClientHeight area: itself, or with
// OwnCaptionBar a child below its CaptionBar.
QWidget& MakeFixedFrame(QWidget& window, Frame frame = FrameOnThisPlatform());

}  // namespace app
