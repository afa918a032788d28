// Keeps the fixed-layout window at its size and place on every desktop.
#pragma once

#include "app/desktop/caption_bar.h"

class QWidget;

// The size of the window's client area, which the control table's places
// were drawn for.
inline constexpr int kClientWidth = 600;
inline constexpr int kClientHeight = 324;

// Gives `window`, a top-level, its fixed frame (`frame`, by default the one of
// this platform) and returns
// the widget its controls go in, kClientWidth x kClientHeight at its top-left
// corner. The title bar offers minimize and close, no maximize, and the size
// is fixed: every maximize and fullscreen request is undone, whoever sends it
// (the window manager, its keys, a title bar), and on Wayland every size the
// compositor imposes; minimizing is kept. With Frame::OwnCaptionBar (Wayland
// alone) the window is frameless and draws its own CaptionBar above the
// client area, a child widget then. Its minimum and maximum sizes are equal until its first frame is
// shown, so tiling compositors (sway) float it at its size; on Wayland it then
// keeps only its minimum size, as a compositor may impose its maximized size
// for a moment. Elsewhere the client area is `window` itself.
QWidget& MakeFixedFrame(QWidget& window, Frame frame = FrameOnThisPlatform());
