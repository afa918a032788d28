/*
 * Resolves every named control under the window into typed handles, throwing ControlLookupError
 * with a message that names the control and, when one was found, its actual class. NamedControl
 * lets each designated initializer convert to its member's pointer type, so the type asked of
 * RequireControl always matches the declared field, and a field retyped in WindowControls needs no
 * change here.
 */
#include "app/window/window_controls.h"

#include "app/widgets/controls.h"
#include "app/window/control_names.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <string>

namespace app {

namespace {

// Example: a QLabel found where a QLineEdit was asked for gives "control <name> is a QLabel, not a
// QLineEdit".
std::string LookupFailure(const char* name, const char* expected, const QObject* found) {
    if (!found) return std::string("no control named ") + name;
    return std::string("control ") + name + " is a " + found->metaObject()->className() + ", not a " + expected;
}

// A control known by its name, handed out as the kind its receiver is:
// RequireControl of that kind.
struct NamedControl {
    const QWidget& root;
    const char* name;

    // T is deduced from the pointer type being initialised, so each conversion becomes
    // RequireControl<T> for exactly that field; the reference to root means a NamedControl must
    // not outlive the window it was made from.
    template <class T>
    operator T*() const {
        return RequireControl<T>(root, name);
    }
};

}  // namespace

// LookupFailure runs in the base initializer, so what() carries the full message from the start.
ControlLookupError::ControlLookupError(const char* name, const char* expected, const QObject* found)
    : std::logic_error(LookupFailure(name, expected, found)) {}

WindowControls ResolveWindowControls(const QWidget& window) {
    // Each handle's type in WindowControls is the kind its lookup demands.
    const auto find = [&](const char* name) { return NamedControl{window, name}; };
    // Initializers run in the order written, so the first missing or mistyped control throws,
    // later ones are never looked up, and no partly filled WindowControls is returned.
    return {
        .pages = find(control::kPages),
        .picture = find(control::kPicture),

        .text = find(control::kText),
        .textCounter = find(control::kTextCounter),
        .generateText = find(control::kGenerateText),

        .cardName = find(control::kCardName),
        .cardMobile = find(control::kCardMobile),
        .cardQq = find(control::kCardQq),
        .cardWechat = find(control::kCardWechat),
        .cardEmail = find(control::kCardEmail),
        .cardJobTitle = find(control::kCardJobTitle),
        .cardEmployer = find(control::kCardEmployer),
        .cardAddress = find(control::kCardAddress),
        .cardWebsite = find(control::kCardWebsite),
        .generateCard = find(control::kGenerateCard),

        .url = find(control::kUrl),
        .generateUrl = find(control::kGenerateUrl),

        .smsContent = find(control::kSmsContent),
        .smsNumber = find(control::kSmsNumber),
        .generateSms = find(control::kGenerateSms),

        .wifiName = find(control::kWifiName),
        .wifiPassword = find(control::kWifiPassword),
        .generateWifi = find(control::kGenerateWifi),

        .width = find(control::kWidth),
        .height = find(control::kHeight),
        .jpg = find(control::kJpg),
        .png = find(control::kPng),
        .bmp = find(control::kBmp),
        .folder = find(control::kFolder),
        .chooseFolder = find(control::kChooseFolder),
        .save = find(control::kSave),
    };
}

}  // namespace app
