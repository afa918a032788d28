// The window's own light classic colours, whatever the desktop's theme: the
// layout was drawn for them, and a dark theme would leave black captions on
// dark faces.
#pragma once

#include <QColor>
#include <QPalette>

class QWidget;

namespace app {

// The grey behind the window's group boxes and tab control.
inline const QColor kWindowBackground(192, 192, 192);
// The red of warning captions: 标签11, and the length counter past its limit.
inline const QColor kWarningRed(255, 0, 0);

// The window's own light palette, whatever the desktop theme: black text on
// a light button face, black on white in edit boxes.
QPalette ClassicPalette();

// Gives `window` and every widget now inside it one style, owned by `window`,
// that paints with the palette given; popups (menus) take their parent's font
// and palette too, also those its widgets open later (an edit box's standard
// context menu). Every tooltip of the program takes `window`'s style, font
// and palette from then on.
void PaintWithPalette(QWidget& window);

// `widget` paints its whole background in `colour`.
void FillWith(QWidget& widget, const QColor& colour);

// `widget`'s caption (its window text) in `colour`.
void SetTextColour(QWidget& widget, const QColor& colour);

// An edit box black on white, read-only or not, focused or not.
void SetEditColours(QWidget& edit);

}  // namespace app
