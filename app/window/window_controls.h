// The controls the handlers use, reached through typed handles resolved once
// after the controls are built: a name that is missing or of another kind
// fails loudly there, in every build, instead of reading as an empty box.
#pragma once

#include <QWidget>

#include <stdexcept>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace app {

class MenuButton;
class PictureBox;
class RadioBox;
class TabControl;

// A lookup of a control that names none, or one of another kind: a fault in
// the program, never in what the user did.
class ControlLookupError : public std::logic_error {
public:
    // `found` is the object of that name, nullptr when there is none;
    // `expected` the class name asked for.
    ControlLookupError(const char* name, const char* expected, const QObject* found);
};

// The control named `name` (an objectName) below `root`, as a T. Throws
// ControlLookupError when there is none or it is no T.
template <class T>
T* RequireControl(const QWidget& root, const char* name) {
    QObject* found = root.findChild<QObject*>(QString::fromUtf8(name));
    if (auto* control = qobject_cast<T*>(found)) return control;
    throw ControlLookupError(name, T::staticMetaObject.className(), found);
}

// Every control a handler reads or sets, by its control::k... name; none is
// null.
struct WindowControls {
    TabControl* pages;
    PictureBox* picture;

    QPlainTextEdit* text;
    QLabel* textCounter;
    QPushButton* generateText;

    QLineEdit* cardName;
    QLineEdit* cardMobile;
    QLineEdit* cardQq;
    QLineEdit* cardWechat;
    QLineEdit* cardEmail;
    QLineEdit* cardJobTitle;
    QLineEdit* cardEmployer;
    QLineEdit* cardAddress;
    QLineEdit* cardWebsite;
    MenuButton* generateCard;

    QLineEdit* url;
    QPushButton* generateUrl;

    QPlainTextEdit* smsContent;
    QLineEdit* smsNumber;
    QPushButton* generateSms;

    QLineEdit* wifiName;
    QLineEdit* wifiPassword;
    MenuButton* generateWifi;

    QLineEdit* width;
    QLineEdit* height;
    RadioBox* jpg;
    RadioBox* png;
    RadioBox* bmp;
    QLineEdit* folder;
    QPushButton* chooseFolder;
    QPushButton* save;
};

// The handles of the controls built below `window` (BuildControls); throws
// ControlLookupError when one is missing or of another kind.
WindowControls ResolveWindowControls(const QWidget& window);

}  // namespace app
