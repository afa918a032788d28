// The font of the fixed layout, whatever the desktop's font size: every
// caption was placed for it.
#pragma once

#include <QFont>

namespace app {

// The pixel size of the window's font: the largest at which every caption
// of the fixed layout shows whole (five CJK characters in the 56 pixels
// between a label and its edit box, eight in the 88-pixel 标签13).
inline constexpr int kLayoutFontPixelSize = 11;

// The desktop's font family at kLayoutFontPixelSize, so neither the
// desktop's point size nor its DPI setting outgrows the fixed layout.
QFont LayoutFont(const QFont& desktop);

// `font` drawn narrower, same family and size: "QQ：" has only 20 pixels
// before its edit box, less than its ink at the layout font.
QFont CondensedFont(const QFont& font);

}  // namespace app
