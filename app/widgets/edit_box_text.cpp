#include "app/widgets/edit_box_text.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextDocument>

namespace app {

QString WithCrLfLineBreaks(QString raw) {
    raw.replace(QChar::ParagraphSeparator, QStringLiteral("\r\n"));
    raw.replace(QChar::LineSeparator, QStringLiteral("\r\n"));
    return raw;
}

std::string EditBoxText(const QWidget* box) {
    if (const auto* line = qobject_cast<const QLineEdit*>(box)) return line->text().toStdString();
    // Raw text, not plain text: plain text would turn non-breaking spaces
    // into spaces and so change the payload.
    if (const auto* multi = qobject_cast<const QPlainTextEdit*>(box))
        return WithCrLfLineBreaks(multi->document()->toRawText()).toStdString();
    return {};
}

}  // namespace app
