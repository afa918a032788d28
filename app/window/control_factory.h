// Building the window's controls from the control table, each with its
// kind's behaviour and the classic colours.
#pragma once

#include "app/window/control_table.h"

#include <span>

class QWidget;

// Creates the controls of `table` in its order below `clientArea` (a row
// whose container is kClientArea goes straight into it): each named by its row, at its
// row's place, with its caption or first content. Labels are opaque on the
// button face of `clientArea`'s palette, black or red, plain text; edit boxes
// black on white, multi-line ones wrapping with Tab moving on; push buttons
// never default. Throws ControlLookupError when a row names a container
// created by no earlier row, or puts a page in no TabControl.
void BuildControls(std::span<const ControlRow> table, QWidget& clientArea);
