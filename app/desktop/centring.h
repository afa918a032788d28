// Where the window opens: its frame, not only its client area, centred on
// the whole primary screen.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace app {

// Top-left corner of a frame of size `frame` centred on `screen`, each
// offset halved with the fraction dropped.
QPoint CentredFramePosition(const QRect& screen, const QSize& frame);

// Places the window, frame included, at the centre of the whole primary
// screen. Call it once the window is shown, when its frame is known.
void CentreOnPrimaryScreen(QWidget& window);

// Centres the shown window now and once more when the window manager's frame
// first becomes known, within 3 s. Nothing on Wayland: the compositor places.
void CentreOnceFramed(QWidget& window);

}  // namespace app
