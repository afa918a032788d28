// The X11 window manager the window runs under, asked through Qt's own X
// connection.
#pragma once

#include <QString>

#include <xcb/xcb.h>

#include <vector>

namespace app {

// Qt's X connection; nullptr when Qt runs on no X display.
xcb_connection_t* X11Connection();

// The atom named `name` on `connection`; XCB_ATOM_NONE when the server does
// not answer.
xcb_atom_t InternAtom(xcb_connection_t* connection, const char* name);

// The states (_NET_WM_STATE atoms) `window` holds now; empty when it holds
// none or the server does not answer.
std::vector<xcb_atom_t> X11WindowStates(xcb_connection_t* connection, xcb_window_t window);

// The name the running window manager gives itself (the _NET_WM_NAME of the
// window _NET_SUPPORTING_WM_CHECK names), such as "Openbox" or "wlroots wm"
// (sway's X side); "" on no X display, without a manager that says so, or
// when the window it names is gone.
QString X11WindowManagerName();

}  // namespace app
