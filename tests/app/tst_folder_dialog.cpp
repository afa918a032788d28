// The real folder dialog keeps nothing on disk and reads nothing: after a
// pick, the home folder holds exactly what it held before, and the history
// another Qt program's dialog left there does not show.
#include "app/desktop/desktop_platform.h"

#include <QApplication>
#include <QBasicTimer>
#include <QDirIterator>
#include <QFileDialog>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// The test's home folder, made before Qt looks for any path or setting (it
// keeps the first it finds).
std::unique_ptr<QTemporaryDir> home;

const QString kAnotherProgram = QStringLiteral("--another-program");

// Picks `folder` in the first Qt file dialog that shows, once it shows, and
// notes the folders its history offered then.
class DialogUser : public QObject {
public:
    explicit DialogUser(QString folder) : folder_(std::move(folder)) { timer_.start(20, this); }
    QStringList historyShown{"(no dialog)"};

protected:
    void timerEvent(QTimerEvent*) override {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QFileDialog*>(widget);
            if (!dialog || !dialog->isVisible()) continue;
            timer_.stop();
            historyShown = dialog->history();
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
};

void TestFolderDialog::pickWritesAndReadsNothing() {
    // Another Qt program's dialog, as Qt keeps it: the history names `elsewhere`.
    QTemporaryDir elsewhere, picked;
    QCOMPARE(QProcess::execute(QCoreApplication::applicationFilePath(), {kAnotherProgram, elsewhere.path()}), 0);
    const QStringList before = Contents(home->path());
    QVERIFY(before.join(u' ').contains(QStringLiteral("QtProject.conf")));

    DesktopPlatform platform;
    DialogUser user(picked.path());
    const std::string folder = platform.pickFolder("选择文件夹：");

    QCOMPARE(QString::fromStdString(folder), picked.path());
    QVERIFY2(!user.historyShown.contains(elsewhere.path()), qPrintable(user.historyShown.join(u' ')));
    QCOMPARE(Contents(home->path()), before);
}

// Run as `tst_folder_dialog --another-program FOLDER`: picks FOLDER in
// Qt's own dialog, which keeps its history in the home folder.
int RunAnotherProgram(int argc, char** argv) {
    QApplication app(argc, argv);
    DialogUser user(QString::fromLocal8Bit(argv[2]));
    return QFileDialog::getExistingDirectory(nullptr, QStringLiteral("another program")) == argv[2] ? 0 : 1;
}

int main(int argc, char** argv) {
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
