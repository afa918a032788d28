// Building the window's controls from the control table, each with its
// kind's behaviour and the classic colours.
#pragma once

#include "app/window/control_table.h"

#include <span>

class QWidget;

namespace app {

// Creates `table`'s controls in order below `clientArea`, each named, placed and
// captioned by its row, in its kind's colours. Throws ControlLookupError for a
// container no earlier row made, or a page outside a TabControl.
void BuildControls(std::span<const ControlRow> table, QWidget& clientArea);

}  // namespace app
