// How screen readers meet the window: the window a frame named by its
// caption, each page a pane named by its header, the picture box an image
// and a button with a menu a button, each with its own actions and its open
// menu, and every box named as a sighted user reads it.
#pragma once

#include "app/window/control_table.h"

#include <QString>

#include <span>

class QWidget;

// Makes screen readers see the window's own widgets as above: MainWindow a
// frame (a plain top-level QWidget would be an unnamed filler to them), the
// pages of a TabControl and other plain containers given a name panes, the
// CaptionBar a title bar named by the window's caption, a PictureBox an image
// whose description says whether a QR code is shown, a MenuButton a push
// button named by its caption, not focused while its menu is open. The
// actions of a PictureBox and a MenuButton include the widget's own actions,
// and their open context menu is their child. Installed once, whoever asks
// first; the window asks before it builds its widgets.
void InstallAccessibleInterfaces();

// The accessible name of an edit box from the caption of the label in front
// of it: the caption without its colons ("电话号码： +86" gives "电话号码 +86").
QString AccessibleNameFromCaption(QString caption);

// Names the boxes built from `table` below `clientArea` for screen readers:
// an edit box by the label in front of it (AccessibleNameFromCaption), a
// multi-line box by what its page is for ("文本内容"), the picture box by its
// group's caption. Throws ControlLookupError when a row's control is missing.
void NameBoxesForScreenReaders(std::span<const ControlRow> table, const QWidget& clientArea);
