// How screen readers meet the window: the window a frame named by its
// caption, each page a pane named by its header, the picture box an image
// and a button with a menu a button, each with its own actions and its open
// menu, and every box named as a sighted user reads it.
#pragma once

#include "app/window/control_table.h"

#include <QString>

#include <span>

class QWidget;

namespace app {

// Screen readers then hear MainWindow as a frame, named plain containers as
// panes, CaptionBar as a title bar, PictureBox as an image and MenuButton as a
// push button, with their menus. Installs once; call before building widgets.
void InstallAccessibleInterfaces();

// The accessible name of an edit box from the caption of the label in front
// of it: the caption without its colons ("电话号码： +86" gives "电话号码 +86").
QString AccessibleNameFromCaption(QString caption);

// Names `table`'s boxes below `clientArea`: an edit box by the label before it,
// a multi-line box by its page ("文本内容"), the picture box by its group's
// caption. Throws ControlLookupError when a row's control is missing.
void NameBoxesForScreenReaders(std::span<const ControlRow> table, const QWidget& clientArea);

}  // namespace app
