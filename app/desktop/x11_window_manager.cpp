/*
 * Reads window-manager data over Qt's XCB connection: the connection itself, interned atoms, a
 * window's _NET_WM_STATE atoms and the running manager's name. Each query sends its request and
 * blocks on the reply, which a unique_ptr frees with std::free. On a failed or malformed reply the
 * result is empty: XCB_ATOM_NONE, an empty vector or an empty string.
 */
#include "app/desktop/x11_window_manager.h"

#include <QGuiApplication>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace app {

namespace {

using PropertyReply = std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)>;

// Synchronous: the request goes out and its reply is awaited at once; a null reply on error.
PropertyReply ReadProperty(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property, xcb_atom_t type) {
    // 256 four-byte units: a window id, a name of 1 KiB or 256 states at most.
    return PropertyReply(
        xcb_get_property_reply(connection, xcb_get_property(connection, 0, window, property, type, 0, 256), nullptr),
        &std::free);
}

}  // namespace

// nullptr when Qt runs on a platform other than X11 (Wayland), so callers check it before any xcb
// call.
xcb_connection_t* X11Connection() {
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// only_if_exists is 0, so the server creates the atom when it is new; the name's length travels in
// 16 bits.
xcb_atom_t InternAtom(xcb_connection_t* connection, const char* name) {
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::char_traits<char>::length(name)), name);
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(connection, cookie, nullptr), &std::free);
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

std::vector<xcb_atom_t> X11WindowStates(xcb_connection_t* connection, xcb_window_t window) {
    const PropertyReply reply =
        ReadProperty(connection, window, InternAtom(connection, "_NET_WM_STATE"), XCB_ATOM_ATOM);
    if (!reply || reply->format != 32) return {};
    const auto* states = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
    // The value's length is in bytes, four per atom: 12 bytes give three states.
    return std::vector<xcb_atom_t>(states, states + xcb_get_property_value_length(reply.get()) / 4);
}

// A manager names its check window on the root and names it again on the
// window itself; a stale root property left by a manager gone names a window
// that no longer says so.
QString X11WindowManagerName() {
    xcb_connection_t* connection = X11Connection();
    if (!connection) return {};
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const xcb_atom_t check = InternAtom(connection, "_NET_SUPPORTING_WM_CHECK");
    const PropertyReply onRoot = ReadProperty(connection, root, check, XCB_ATOM_WINDOW);
    // Exactly 4 bytes: a single window id.
    if (!onRoot || onRoot->format != 32 || xcb_get_property_value_length(onRoot.get()) != 4) return {};
    const xcb_window_t window = *static_cast<const xcb_window_t*>(xcb_get_property_value(onRoot.get()));
    const PropertyReply onItself = ReadProperty(connection, window, check, XCB_ATOM_WINDOW);
    if (!onItself || onItself->format != 32 || xcb_get_property_value_length(onItself.get()) != 4 ||
        *static_cast<const xcb_window_t*>(xcb_get_property_value(onItself.get())) != window)
        return {};
    const PropertyReply name =
        ReadProperty(connection, window, InternAtom(connection, "_NET_WM_NAME"), InternAtom(connection, "UTF8_STRING"));
    // Format 8 holds the UTF-8 bytes, and the length counts bytes, not characters.
    if (!name || name->format != 8) return {};
    return QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(name.get())),
                             xcb_get_property_value_length(name.get()));
}

}  // namespace app
