// Finding the window's controls by name and typing into them as a user does.
#pragma once

#include "app/widgets/controls.h"
#include "app/widgets/edit_box_text.h"
#include "app/window/main_window.h"
#include "app/window/window_controls.h"

#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTest>

#include <cstdint>
#include <vector>

// The control named `name`, as the window's own lookup finds it: a name that
// is missing or of another kind throws, which fails the test that asked.
template <class T = QWidget>
T* Find(const app::MainWindow& window, const char* name) {
    return app::RequireControl<T>(window, name);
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
inline void Fill(const app::MainWindow& window, const QStringList& fields) {
    for (const QString& field : fields) {
        const auto split = field.indexOf(u'=');
        SetContent(Find(window, field.left(split).toUtf8().constData()), field.mid(split + 1));
    }
}

// Chooses the entry captioned `entry` of the menu of the MenuButton named
// `button` as a user does with the mouse, showing the window first if it is
// hidden: the pointer clicks the header of the button's page, right-clicks
// the button, moves onto the entry and clicks it. (Qt 6.8 closes a menu at a
// press when the pointer was never over the window, as with a context-menu
// event sent from nowhere.) False when the menu did not open or has no such
// entry.
inline bool ChooseMenuEntry(app::MainWindow& window, const char* button, const QString& entry) {
    if (!window.isVisible()) {
        window.show();
        if (!QTest::qWaitForWindowExposed(&window)) return false;
    }
    auto* menuButton = Find<app::MenuButton>(window, button);
    auto* pages = window.findChild<app::TabControl*>();
    for (int index = 0; index < pages->count(); ++index) {
        if (!pages->page(index)->isAncestorOf(menuButton)) continue;
        QTest::mouseClick(pages->tabBar(), Qt::LeftButton, {}, pages->tabBar()->tabRect(index).center());
    }
    const QPoint onButton = menuButton->mapTo(&window, menuButton->rect().center());
    QTest::mouseMove(window.windowHandle(), onButton);
    QTest::mouseClick(window.windowHandle(), Qt::RightButton, {}, onButton);
    QMenu* menu = menuButton->contextMenu();
    if (!menu->isVisible()) return false;
    for (QAction* action : menu->actions()) {
        if (action->text() != entry) continue;
        const QPoint onEntry = menu->actionGeometry(action).center();
        QTest::mouseMove(menu, onEntry);
        QTest::mouseClick(menu, Qt::LeftButton, {}, onEntry);
        return true;
    }
    return false;
}

// Fills `fields` as Fill does, clicks the generate button named `button` and
// returns the bytes the picture box then holds.
inline std::vector<std::uint8_t> Generate(const app::MainWindow& window, const QStringList& fields,
                                          const QString& button) {
    Fill(window, fields);
    QTest::mouseClick(Find(window, button.toUtf8().constData()), Qt::LeftButton);
    return Find<app::PictureBox>(window, "图片框1")->picture();
}
