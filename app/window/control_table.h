// Every control of the main window: kind, container, place and first text.
#pragma once

#include <span>

namespace app {

// What a row builds (BuildControls gives each kind its behaviour and
// colours).
enum class ControlKind {
    GroupBox,
    TabControl,
    TabPage,  // a page of the tab control: x, y, width, height unused
    PictureBox,
    Label,
    RedLabel,
    CondensedLabel,  // a label whose caption is wider than the room its layout gives it
    LineEdit,
    ReadOnlyLineEdit,
    MultiLineEdit,
    PushButton,
    MenuButton,  // a push button with a context menu (MenuButton)
    RadioBox,
};

// The container of the controls that lie straight in the window's client
// area.
inline constexpr char kClientArea[] = "";

// One control: its name, its kind, the container it lies in and its place
// there in pixels, and its caption or first content.
struct ControlRow {
    const char* name;  // the Qt objectName
    ControlKind kind;
    const char* container;  // objectName of the parent; kClientArea for the window
    int x, y, width, height;
    const char* text;  // caption or initial content
};

// In creation order, which is also the stacking order (later on top) and the
// focus order.
std::span<const ControlRow> ControlTable();

}  // namespace app
