// What the handlers read from an edit box: UTF-8, with the line breaks
// they expect.
#pragma once

#include <QString>

#include <string>

class QWidget;

namespace app {

// A multi-line box's raw text with its paragraph and line separators as
// CR LF, the line break the handlers expect; everything else unchanged.
QString WithCrLfLineBreaks(QString raw);

// The content of a single- or multi-line edit box as UTF-8, line breaks of a
// multi-line box as CR LF; "" for any other widget.
std::string EditBoxText(const QWidget* box);

}  // namespace app
