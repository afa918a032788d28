#include "app/desktop/layout_font.h"

namespace app {

QFont LayoutFont(const QFont& desktop) {
    QFont font(desktop);
    font.setPixelSize(kLayoutFontPixelSize);
    return font;
}

QFont CondensedFont(const QFont& font) {
    QFont condensed(font);
    // Where the family has no condensed face, the glyphs are scaled.
    condensed.setStretch(80);
    return condensed;
}

}  // namespace app
