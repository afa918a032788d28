// Finding the window's controls by name and typing into them as a user does.
#pragma once

#include "app/widgets/controls.h"
#include "app/widgets/edit_box_text.h"
#include "app/window/main_window.h"
#include "app/window/window_controls.h"

#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>

#include <cstdint>
#include <vector>

// The control named `name`, as the window's own lookup finds it: a name that
// is missing or of another kind throws, which fails the test that asked.
template <class T = QWidget>
T* Find(const MainWindow& window, const char* name) {
    return RequireControl<T>(window, name);
}

// Key events carrying the text: QTest::keyClicks cannot send Chinese.
inline void TypeText(QWidget* widget, const QString& text) {
    for (const QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

// Replaces the whole content the way a paste over a selection does: one change.
inline void SetContent(QWidget* box, const QString& text) {
    if (auto* line = qobject_cast<QLineEdit*>(box))
        line->setText(text);
    else
        qobject_cast<QPlainTextEdit*>(box)->setPlainText(text);
}

// Fills boxes from "name=value" pairs; each value replaces the box's content.
inline void Fill(const MainWindow& window, const QStringList& fields) {
    for (const QString& field : fields) {
        const auto split = field.indexOf(u'=');
        SetContent(Find(window, field.left(split).toUtf8().constData()), field.mid(split + 1));
    }
}

// Right-clicks the MenuButton named `button` and clicks its menu entry
// captioned `entry`, as a user does with the mouse; false when the menu did
// not open or has no such entry.
inline bool ChooseMenuEntry(const MainWindow& window, const char* button, const QString& entry) {
    auto* menuButton = Find<MenuButton>(window, button);
    const QPoint centre = menuButton->rect().center();
    QContextMenuEvent rightClick(QContextMenuEvent::Mouse, centre, menuButton->mapToGlobal(centre));
    QCoreApplication::sendEvent(menuButton, &rightClick);
    QMenu* menu = menuButton->contextMenu();
    for (QAction* action : menu->actions()) {
        if (action->text() != entry || !menu->isVisible()) continue;
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
        return true;
    }
    return false;
}

// Fills `fields` as Fill does, clicks the generate button named `button` and
// returns the bytes the picture box then holds.
inline std::vector<std::uint8_t> Generate(const MainWindow& window, const QStringList& fields, const QString& button) {
    Fill(window, fields);
    QTest::mouseClick(Find(window, button.toUtf8().constData()), Qt::LeftButton);
    return Find<PictureBox>(window, "图片框1")->picture();
}
