// The real folder dialog keeps nothing on disk and reads nothing: after a
// pick, the home folder holds exactly what it held before, and the history
// another Qt program's dialog left there does not show. Under the GTK
// platform theme, with a dark theme and a 20-point font, on a private Xvfb,
// it is still Qt's own dialog, not GTK's chooser (which keeps the pick in
// ~/.local/share/recently-used.xbel), and fits on the screen.
#include "app/desktop/desktop_platform.h"
#include "child_processes.h"

#include <QApplication>
#include <QBasicTimer>
#include <QDirIterator>
#include <QFileDialog>
#include <QLibraryInfo>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <memory>

namespace {

// The test's home folder, made before Qt looks for any path or setting (it
// keeps the first it finds).
std::unique_ptr<QTemporaryDir> home;

const QString kAnotherProgram = QStringLiteral("--another-program");

const QString kUnderDesktopTheme = QStringLiteral("--under-desktop-theme");

// Picks `folder` in the first Qt file dialog that shows, once it shows, and
// notes the folders its history offered then, whether Qt drew it (not a
// desktop's own chooser behind it) and whether it lay on the screen.
class DialogUser : public QObject {
public:
    explicit DialogUser(QString folder) : folder_(std::move(folder)) { timer_.start(20, this); }
    QStringList historyShown{"(no dialog)"};
    bool drawnByQt = false;
    bool onScreen = false;

protected:
    void timerEvent(QTimerEvent*) override {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QFileDialog*>(widget);
            if (!dialog || !dialog->isVisible()) continue;
            timer_.stop();
            historyShown = dialog->history();
            drawnByQt = !dialog->testAttribute(Qt::WA_DontShowOnScreen);
            onScreen = dialog->screen()->availableGeometry().contains(dialog->frameGeometry());
            dialog->setDirectory(folder_);
            static_cast<QDialog*>(dialog)->accept();
        }
    }

private:
    QString folder_;
    QBasicTimer timer_;
};

// Every file and folder below `root`, with its size, hidden ones included.
QStringList Contents(const QString& root) {
    QStringList entries;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo entry = it.nextFileInfo();
        entries << QDir(root).relativeFilePath(entry.filePath()) + u' ' + QString::number(entry.size());
    }
    entries.sort();
    return entries;
}

}  // namespace

class TestFolderDialog : public QObject {
    Q_OBJECT

private slots:
    void pickWritesAndReadsNothing();
    void ownDialogUnderDesktopTheme();
};

void TestFolderDialog::pickWritesAndReadsNothing() {
    // Another Qt program's dialog, as Qt keeps it: the history names `elsewhere`.
    QTemporaryDir elsewhere, picked;
    QCOMPARE(QProcess::execute(QCoreApplication::applicationFilePath(), {kAnotherProgram, elsewhere.path()}), 0);
    const QStringList before = Contents(home->path());
    QVERIFY(before.join(u' ').contains(QStringLiteral("QtProject.conf")));

    app::DesktopPlatform platform;
    DialogUser user(picked.path());
    const std::string folder = platform.pickFolder("选择文件夹：");

    QCOMPARE(QString::fromStdString(folder), picked.path());
    QVERIFY2(!user.historyShown.contains(elsewhere.path()), qPrintable(user.historyShown.join(u' ')));
    QCOMPARE(Contents(home->path()), before);
}

// GTK reads its theme and font from the settings file in the home folder;
// Qt's GTK platform theme hands them to the program and would offer GTK's
// chooser for the dialog.
void TestFolderDialog::ownDialogUnderDesktopTheme() {
    const QString gtkTheme =
        QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platformthemes/libqgtk3.so");
    if (!QFile::exists(gtkTheme)) QSKIP("needs Qt's GTK platform theme (qt6-gtk-platformtheme)");
    const PrivateXServer server(QSize(1024, 600));
    if (server.display().isEmpty()) QSKIP("needs Xvfb");
    QTemporaryDir desktopHome, picked;
    QVERIFY(QDir(desktopHome.path()).mkpath(QStringLiteral(".config/gtk-3.0")));
    QFile settings(desktopHome.filePath(QStringLiteral(".config/gtk-3.0/settings.ini")));
    QVERIFY(settings.open(QIODevice::WriteOnly));
    settings.write(
        "[Settings]\ngtk-theme-name=Adwaita-dark\ngtk-application-prefer-dark-theme=1\n"
        "gtk-font-name=Sans 20\n");
    settings.close();
    const QStringList before = Contents(desktopHome.path());
    const ChildRun child =
        RunChild(QCoreApplication::applicationFilePath(), {kUnderDesktopTheme, picked.path()},
                 WithChanges(QProcessEnvironment::systemEnvironment(),
                             {QStringLiteral("HOME=") + desktopHome.path(),
                              QStringLiteral("DISPLAY=") + server.display(), "QT_QPA_PLATFORM=xcb",
                              "QT_QPA_PLATFORMTHEME=gtk3", "WAYLAND_DISPLAY", "GTK_A11Y=none", "NO_AT_BRIDGE=1"}),
                 30'000);
    QVERIFY2(child.finished, "no dialog within 30 seconds");
    QVERIFY2(child.exitCode == 0, child.errors.constData());
    QCOMPARE(child.output.trimmed(), QByteArray("drawn by Qt, on the screen"));
    QCOMPARE(Contents(desktopHome.path()).join(u'\n'), before.join(u'\n'));
}

// Run as `tst_folder_dialog --under-desktop-theme FOLDER`: picks FOLDER
// through the program's folder picker; prints how the dialog showed, ends 0
// when FOLDER came back.
int PickUnderDesktopTheme(int argc, char** argv) {
    QApplication app(argc, argv);
    DialogUser user(QString::fromLocal8Bit(argv[2]));
    const std::string folder = app::DesktopPlatform().pickFolder("选择文件夹：");
    std::printf("%s, %s\n", user.drawnByQt ? "drawn by Qt" : "a desktop's chooser",
                user.onScreen ? "on the screen" : "off the screen");
    return folder == argv[2] ? 0 : 1;
}

// Run as `tst_folder_dialog --another-program FOLDER`: picks FOLDER in
// Qt's own dialog, which keeps its history in the home folder.
int RunAnotherProgram(int argc, char** argv) {
    QApplication app(argc, argv);
    DialogUser user(QString::fromLocal8Bit(argv[2]));
    return QFileDialog::getExistingDirectory(nullptr, QStringLiteral("another program")) == argv[2] ? 0 : 1;
}

int main(int argc, char** argv) {
    if (argc == 3 && argv[1] == kUnderDesktopTheme) return PickUnderDesktopTheme(argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc == 3 && argv[1] == kAnotherProgram) return RunAnotherProgram(argc, argv);
    home = std::make_unique<QTemporaryDir>();
    qputenv("HOME", home->path().toLocal8Bit());
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "XDG_CACHE_HOME", "XDG_DATA_HOME"})
        qunsetenv(name);
    QApplication app(argc, argv);
    TestFolderDialog test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_folder_dialog.moc"
