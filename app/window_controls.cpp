/*
 * Resolves each named control under the window into the WindowControls handles, and builds the
 * message of ControlLookupError. Here the kind is written at each lookup: the line and button
 * helpers cover QLineEdit and QPushButton, the rest name their type, so each requested type must
 * be kept in step with the field it fills.
 */
#include "app/window_controls.h"

#include "app/control_names.h"
#include "app/controls.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <string>

namespace {

// Without a found object only the name is reported; otherwise both the actual and the expected
// class names are.
std::string LookupFailure(const char* name, const char* expected, const QObject* found) {
    if (!found) return std::string("no control named ") + name;
    return std::string("control ") + name + " is a " + found->metaObject()->className() + ", not a " + expected;
}

}  // namespace

// The message is built before the base is constructed, so what() is complete once the exception
// exists.
ControlLookupError::ControlLookupError(const char* name, const char* expected, const QObject* found)
    : std::logic_error(LookupFailure(name, expected, found)) {}

WindowControls ResolveWindowControls(const QWidget& window) {
    // Both helpers capture window by reference and are used only inside the return statement
    // below.
    const auto line = [&](const char* name) { return RequireControl<QLineEdit>(window, name); };
    const auto button = [&](const char* name) { return RequireControl<QPushButton>(window, name); };
    // Initializers run in order, so the first missing or mistyped control throws and the ones
    // after it are not looked up.
    return {
        .pages = RequireControl<TabControl>(window, control::kPages),
        .picture = RequireControl<PictureBox>(window, control::kPicture),

        .text = RequireControl<QPlainTextEdit>(window, control::kText),
        .textCounter = RequireControl<QLabel>(window, control::kTextCounter),
        .generateText = button(control::kGenerateText),

        .cardName = line(control::kCardName),
        .cardMobile = line(control::kCardMobile),
        .cardQq = line(control::kCardQq),
        .cardWechat = line(control::kCardWechat),
        .cardEmail = line(control::kCardEmail),
        .cardJobTitle = line(control::kCardJobTitle),
        .cardEmployer = line(control::kCardEmployer),
        .cardAddress = line(control::kCardAddress),
        .cardWebsite = line(control::kCardWebsite),
        .generateCard = button(control::kGenerateCard),

        .url = line(control::kUrl),
        .generateUrl = button(control::kGenerateUrl),

        .smsContent = RequireControl<QPlainTextEdit>(window, control::kSmsContent),
        .smsNumber = line(control::kSmsNumber),
        .generateSms = button(control::kGenerateSms),

        .wifiName = line(control::kWifiName),
        .wifiPassword = line(control::kWifiPassword),
        .generateWifi = button(control::kGenerateWifi),

        .width = line(control::kWidth),
        .height = line(control::kHeight),
        .jpg = RequireControl<RadioBox>(window, control::kJpg),
        .png = RequireControl<RadioBox>(window, control::kPng),
        .bmp = RequireControl<RadioBox>(window, control::kBmp),
        .folder = line(control::kFolder),
        .chooseFolder = button(control::kChooseFolder),
        .save = button(control::kSave),
    };
}
