/*
 * Handles the command line before the window opens: the help and version texts, a check for a
 * missing graphics display, and a guard that holds back Qt's log messages while Qt starts.
 * QtStartGuard installs HoldMessage, which stores messages in the file-wide startState. On a fatal
 * message, HoldMessage prints the guard's failure line and exits with status 1. Destroying the
 * guard restores the previous handler and replays the held messages. Since startState is a single
 * global, only one guard may exist at a time.
 */
#include "app/start/command_line.h"

#include <unistd.h>

#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <memory>

namespace app {

namespace {

bool IsSet(const QProcessEnvironment& environment, const char* name) {
    // A variable set to an empty value counts as unset.
    return !environment.value(QString::fromLatin1(name)).isEmpty();
}

// Qt takes its options with one dash or two.
bool NamesPlatform(const std::vector<std::string_view>& args) {
    // The flag must be followed by a value, so a trailing "-platform" does not count.
    for (std::size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == "-platform" || args[i] == "--platform") return true;
    }
    return false;
}

struct HeldMessage {
    QtMsgType type;
    std::string category;
    QString text;
};

struct StartState {
    std::string failureLine;
    std::vector<HeldMessage> held;
    QtMessageHandler previous = nullptr;
};
// Created by the QtStartGuard constructor and reset by its destructor; HoldMessage relies on it
// existing between the two.
std::unique_ptr<StartState> startState;

void HoldMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg) {
        std::fputs(startState->failureLine.c_str(), stderr);
        std::fflush(stderr);
        // _exit skips atexit handlers and static destructors, ending the process with just the
        // failure line printed.
        _exit(1);
    }
    startState->held.push_back({type, context.category ? context.category : "", text});
}

}  // namespace

std::string HelpText() {
    return "用法：qrgen [选项]...\n"
           "打开二维码生成器的窗口：把文本、名片、网址、短信或 Wi-Fi 设置生成二维码图片，\n"
           "并保存为 JPG、PNG 或 BMP 文件。\n"
           "\n"
           "  --help       显示本帮助并退出\n"
           "  --version    显示版本并退出\n"
           "\n"
           "也接受 Qt 程序的通用选项，例如 -platform 名称（选择窗口系统插件）。\n"
           "没有可用的图形显示时，程序用一行文字说明原因，并以状态 1 退出。\n"
           "详见 qrgen(1)。\n";
}

std::string VersionText() {
    return "qrgen " QRGEN_VERSION "\n";
}

std::optional<std::string> InformationRequested(const std::vector<std::string_view>& args) {
    // The first of the two found decides, so "--version --help" prints the version.
    for (const std::string_view arg : args) {
        if (arg == "--help") return HelpText();
        if (arg == "--version") return VersionText();
    }
    return std::nullopt;
}

std::optional<std::string> NoDisplayLine(const std::vector<std::string_view>& args,
                                         const QProcessEnvironment& environment) {
    // The line is returned only when none of these is set.
    if (IsSet(environment, "QT_QPA_PLATFORM") || NamesPlatform(args) || IsSet(environment, "DISPLAY") ||
        IsSet(environment, "WAYLAND_DISPLAY"))
        return std::nullopt;
    return "qrgen: 没有图形显示（DISPLAY 和 WAYLAND_DISPLAY 都没有设置），无法打开窗口。\n";
}

std::string DisplayFailedLine(const QProcessEnvironment& environment) {
    QStringList named;
    // For example, with only DISPLAY=:0 set, the line names "（DISPLAY=:0）"; with none set, the
    // parentheses are left out.
    for (const char* name : {"QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "DISPLAY"}) {
        if (IsSet(environment, name))
            named << QString::fromLatin1(name) + u'=' + environment.value(QString::fromLatin1(name));
    }
    const QString display = named.isEmpty() ? QString() : u'（' + named.join(QStringLiteral("，")) + u'）';
    return "qrgen: 无法连接图形显示" + display.toStdString() + "，无法打开窗口。\n";
}

QtStartGuard::QtStartGuard(std::string failureLine) {
    startState = std::make_unique<StartState>(StartState{std::move(failureLine), {}, nullptr});
    startState->previous = qInstallMessageHandler(HoldMessage);
}

QtStartGuard::~QtStartGuard() {
    qInstallMessageHandler(startState->previous);
    for (const HeldMessage& message : startState->held) {
        // The rebuilt context keeps only the category; the file, line and function are lost. The
        // category string lives until startState is reset below.
        const QMessageLogContext context(nullptr, 0, nullptr, message.category.c_str());
        qt_message_output(message.type, context, message.text);
    }
    startState.reset();
}

}  // namespace app
