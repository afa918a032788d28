// Copying and dragging the picture out of 图片框1: what other programs get,
// what the user is told, and that the drag folder goes however the program
// ends.
#include "app/export/drag_folder.h"
#include "app/export/picture_export.h"
#include "app/widgets/controls.h"
#include "app/widgets/edit_box_text.h"
#include "app/window/main_window.h"
#include "app/window/take_away.h"
#include "child_processes.h"
#include "client/private_service.h"
#include "msgbox/msgbox.h"
#include "payload/bytes.h"
#include "picture/image_file.h"
#include "support/fake_platform.h"
#include "support/fixture_server.h"
#include "support/memory_limit.h"
#include "support/picture_fixtures.h"
#include "support/service_answer.h"
#include "window_driver.h"

#include <QAccessible>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMimeData>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <memory>

using testsupport::FixtureServer;
using testsupport::HttpAnswer;

namespace {

const std::string kPayload = "复制 copy 码\r\n";

// Whether the PNG is `side` square and holds the payload, and nothing else, in
// zxing-cpp and zbar.
bool ReadsAsPayload(const QByteArray& png, int side) {
    const auto image = picture::DecodeImage(payload::Bytes(png.begin(), png.end()));
    return image && image->width == side && image->height == side && testsupport::ReadsInBoth(*image, kPayload);
}

// The drag folder window: a run of drag_folder_child with its temporary
// folder in `parent`; ready once it printed the file it dragged.
class DragChild {
public:
    DragChild(const QString& parent, const QProcessEnvironment& base = QProcessEnvironment::systemEnvironment()) {
        QProcessEnvironment environment = base;
        environment.insert(QStringLiteral("TMPDIR"), parent);
        process_.setProcessEnvironment(environment);
        process_.start(QStringLiteral(DRAG_FOLDER_CHILD), {});
        while (!process_.canReadLine() && process_.waitForReadyRead(10'000)) {}
        file_ = QString::fromUtf8(process_.readLine()).trimmed();
    }
    ~DragChild() {
        if (process_.state() == QProcess::NotRunning) return;
        process_.kill();
        process_.waitForFinished();
    }
    QProcess& process() { return process_; }
    QString folder() const { return file_.isEmpty() ? QString() : QFileInfo(file_).absolutePath(); }
    QString file() const { return file_; }

private:
    QProcess process_;
    QString file_;
};

}  // namespace

class TestPictureExport : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void copyGreyedWithoutPicture_data();
    void copyGreyedWithoutPicture();
    void copyPutsScaledPng();
    void copyWithoutMouse_data();
    void copyWithoutMouse();
    void openMenuInAccessibilityTree();
    void copyTells_data();
    void copyTells();
    void copyOutOfMemory();
    void dragCarriesImageAndFile();
    void dragWithoutTemporaryFolder();
    void dragFolderGoesWithProgram_data();
    void dragFolderGoesWithProgram();
    void staleDragFoldersRemovedAtStart();

private:
    app::PictureExport* exporter() const { return picture_->findChild<app::PictureExport*>(); }
    void generate(const std::string& shownText = kPayload);
    void openMenu();
    void copy(const QString& width);

    FakePlatform platform_;
    std::unique_ptr<FixtureServer> server_;
    std::unique_ptr<app::MainWindow> window_;
    app::PictureBox* picture_ = nullptr;
};

void TestPictureExport::init() {
    platform_ = FakePlatform();
    server_ = std::make_unique<FixtureServer>();
    server_->answerUnqueued(testsupport::ServiceAnswer);
    window_ = std::make_unique<app::MainWindow>(platform_, client::ServiceRoute{.baseAddress = server_->baseAddress()});
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    picture_ = Find<app::PictureBox>(*window_, "图片框1");
    QGuiApplication::clipboard()->clear();
}

void TestPictureExport::cleanup() {
    window_.reset();
    server_.reset();
}

// The picture of the text page's kPayload, as the service draws `shownText`.
void TestPictureExport::generate(const std::string& shownText) {
    server_->enqueue(HttpAnswer(200, testsupport::ServiceQrPng(shownText)));
    SetContent(Find(*window_, "编辑框_文本"), QString::fromStdString(kPayload).remove(u'\r'));
    QTest::mouseClick(Find(*window_, "按钮1"), Qt::LeftButton);
    platform_.messages.clear();
}

void TestPictureExport::openMenu() {
    const QPoint centre = picture_->rect().center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, centre, picture_->mapToGlobal(centre));
    QCoreApplication::sendEvent(picture_, &event);
    QVERIFY(exporter()->menu()->isVisible());
    QCOMPARE(exporter()->copyAction()->text(), QStringLiteral("复制图片"));
}

void TestPictureExport::copy(const QString& width) {
    SetContent(Find(*window_, "编辑框1"), width);
    openMenu();
    QVERIFY(exporter()->copyAction()->isEnabled());
    exporter()->copyAction()->trigger();
    exporter()->menu()->close();
}

void TestPictureExport::copyGreyedWithoutPicture_data() {
    // clang-format off
    QTest::addColumn<QByteArray>("picture");
    QTest::newRow("nothing generated") << QByteArray();
    QTest::newRow("an error page") << QByteArray("<html>404</html>");
    // clang-format on
}

void TestPictureExport::copyGreyedWithoutPicture() {
    QFETCH(QByteArray, picture);
    picture_->setPicture(std::vector<std::uint8_t>(picture.begin(), picture.end()));
    openMenu();
    QVERIFY(!exporter()->copyAction()->isEnabled());
    QCOMPARE(exporter()->dragData(), nullptr);
    exporter()->menu()->close();
    QVERIFY(platform_.messages.empty());
}

// Scaled to the size boxes as a save would, PNG and image data both; a
// picture that scans at that size needs no word.
void TestPictureExport::copyPutsScaledPng() {
    generate();
    copy(QStringLiteral("600"));
    const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
    QVERIFY(copied);
    QVERIFY(ReadsAsPayload(copied->data(QStringLiteral("image/png")), 600));
    QCOMPARE(qvariant_cast<QImage>(copied->imageData()).size(), QSize(600, 600));
    QVERIFY(!copied->hasUrls());
    QVERIFY(platform_.messages.empty());
}

void TestPictureExport::copyTells_data() {
    // clang-format off
    QTest::addColumn<QString>("shownText");
    QTest::addColumn<QString>("width");
    QTest::addColumn<int>("side");  // of the copied picture
    QTest::addColumn<QString>("note");  // empty: no box, and the copy reads in zxing-cpp and zbar

    const QString payload = QString::fromStdString(kPayload);
    // 21 modules and a quiet zone of two: three pixels a module from 75 on;
    // two read back as a file, but not once printed or shown.
    QTest::newRow("75") << payload << "75" << 75 << "";
    QTest::newRow("two pixels a module") << payload << "74" << 74
        << "注意：二维码图片在这个大小下可能无法扫描，能扫描的最小图片大小是 75×75。";
    QTest::newRow("too small to scan") << payload << "20" << 20
        << "注意：二维码图片在这个大小下可能无法扫描，能扫描的最小图片大小是 75×75。";
    QTest::newRow("size out of range") << payload << "5000" << 300
        << "注意：图片大小应在 1 到 4096 之间，已使用原图大小 300×300。";
    QTest::newRow("picture of another text") << "复制 copy 码" << "300" << 300 << QString::fromStdString(app::kMismatchNote);
    // clang-format on
}

// The copy is made, and a box says what is wrong with it.
void TestPictureExport::copyTells() {
    QFETCH(QString, shownText);
    QFETCH(QString, width);
    QFETCH(int, side);
    QFETCH(QString, note);
    generate(shownText.toStdString());
    copy(width);
    const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
    QVERIFY(copied);
    QCOMPARE(qvariant_cast<QImage>(copied->imageData()).size(), QSize(side, side));
    if (note.isEmpty()) {
        QVERIFY(platform_.messages.empty());
        QVERIFY(ReadsAsPayload(copied->data(QStringLiteral("image/png")), side));
        return;
    }
    const std::string text = std::string(app::kCopiedText) + "\n" + note.toStdString();
    QCOMPARE(platform_.messages, (std::vector<ShownMessage>{{text, msgbox::kInformationIcon, "温馨提示"}}));
}

// With no memory for a 4096 x 4096 picture the copy fails into a box; the
// program and what was typed stay.
void TestPictureExport::copyOutOfMemory() {
    if (!testsupport::kAddressSpaceLimitWorks) QSKIP("AddressSanitizer reserves the address space");
    generate();
    SetContent(Find(*window_, "编辑框1"), QStringLiteral("4096"));
    {
        const testsupport::AddressSpaceLimit limit(24 << 20);
        QVERIFY(limit.active());
        exporter()->copyAction()->trigger();
    }
    QCOMPARE(platform_.messages,
             (std::vector<ShownMessage>{{std::string(app::kCopyFailedText), msgbox::kStopIcon, "错误"}}));
    QCOMPARE(Find<QPlainTextEdit>(*window_, "编辑框_文本")->toPlainText(), QStringLiteral("复制 copy 码\n"));
}

// Ctrl+Shift+C from any control and the picture box's accessible action do
// what 复制图片 does; without a picture, where the menu's entry would be
// greyed, a box says there is nothing to copy.
void TestPictureExport::copyWithoutMouse_data() {
    // clang-format off
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("from");
    QTest::addColumn<bool>("picture");
    QTest::newRow("keys in the text box") << "keys" << "编辑框_文本" << true;
    QTest::newRow("keys on a radio box") << "keys" << "单选框2" << true;
    QTest::newRow("keys on the save button") << "keys" << "按钮7" << true;
    QTest::newRow("keys without a picture") << "keys" << "编辑框1" << false;
    QTest::newRow("screen reader") << "action" << "" << true;
    QTest::newRow("screen reader without a picture") << "action" << "" << false;
    // clang-format on
}

void TestPictureExport::copyWithoutMouse() {
    QFETCH(QString, how);
    QFETCH(QString, from);
    QFETCH(bool, picture);
    const std::string png = picture ? testsupport::ServiceQrPng(kPayload) : "<html>404</html>";
    picture_->setPicture(std::vector<std::uint8_t>(png.begin(), png.end()));
    QAccessibleInterface* box = QAccessible::queryAccessibleInterface(picture_);
    QVERIFY(box->actionInterface()->actionNames().contains(QStringLiteral("复制图片")));
    QCOMPARE(box->actionInterface()->keyBindingsForAction(QStringLiteral("复制图片")),
             QStringList{QKeySequence(QStringLiteral("Ctrl+Shift+C")).toString(QKeySequence::NativeText)});
    if (how == QStringLiteral("keys")) {
        window_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window_.get()));
        QWidget* control = Find(*window_, from.toUtf8().constData());
        control->setFocus();
        QTest::keyClick(control, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    } else {
        box->actionInterface()->doAction(QStringLiteral("复制图片"));
    }
    const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
    if (!picture) {
        QVERIFY(!copied || !copied->hasImage());
        QCOMPARE(platform_.messages,
                 (std::vector<ShownMessage>{{std::string(app::kNothingToCopyText), msgbox::kStopIcon, "错误"}}));
        return;
    }
    QVERIFY(copied);
    QVERIFY(ReadsAsPayload(copied->data(QStringLiteral("image/png")), 300));
    QCOMPARE(QString(app::EditBoxText(Find(*window_, "编辑框_文本")).c_str()),
             QStringLiteral("文本长度限制600，建议在300以内，这样低配机也能扫描！"));
}

// Qt lists popups as nobody's children: the open menu is the box's child.
void TestPictureExport::openMenuInAccessibilityTree() {
    QAccessibleInterface* box = QAccessible::queryAccessibleInterface(picture_);
    QCOMPARE(box->childCount(), 0);
    openMenu();
    QCOMPARE(box->childCount(), 1);
    QAccessibleInterface* menu = box->child(0);
    QCOMPARE(menu->role(), QAccessible::PopupMenu);
    QCOMPARE(box->indexOfChild(menu), 0);
    QCOMPARE(menu->childCount(), 1);
    QCOMPARE(menu->child(0)->text(QAccessible::Name), QStringLiteral("复制图片"));
    exporter()->menu()->close();
    QCOMPARE(box->childCount(), 0);
}

void TestPictureExport::dragCarriesImageAndFile() {
    generate();
    const std::unique_ptr<QMimeData> data(exporter()->dragData());
    QVERIFY(data);
    QVERIFY(data->hasImage());
    QVERIFY(data->hasFormat(QStringLiteral("text/uri-list")));
    QVERIFY(ReadsAsPayload(data->data(QStringLiteral("image/png")), 300));
    QVERIFY(exporter()->dragNotes().empty());

    QCOMPARE(data->urls().size(), 1);
    const QString path = data->urls()[0].toLocalFile();
    QCOMPARE(QFileInfo(path).fileName(), QStringLiteral("2016年12月30日21时5分2秒二维码文件.png"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(ReadsAsPayload(file.readAll(), 300));
    file.close();

    // Private, and gone with the window.
    const QString folder = QFileInfo(path).absolutePath();
    QVERIFY(QFileInfo(folder).fileName().startsWith(QStringLiteral("qrgen-drag-")));
    const auto othersMay = QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
    QCOMPARE(int(QFileInfo(folder).permissions() & othersMay), 0);
    window_.reset();
    QVERIFY(!QFileInfo::exists(folder));
}

// Chat programs take the picture itself; the file is only for file
// managers, and is made again once the temporary folder is back.
void TestPictureExport::dragWithoutTemporaryFolder() {
    generate();
    QTemporaryDir temporary;
    QVERIFY(temporary.isValid());
    const QByteArray before = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(temporary.filePath(QStringLiteral("gone"))));
    const std::unique_ptr<QMimeData> withoutFile(exporter()->dragData());
    QVERIFY(withoutFile);
    QVERIFY(ReadsAsPayload(withoutFile->data(QStringLiteral("image/png")), 300));
    QVERIFY(withoutFile->urls().isEmpty());
    QVERIFY(platform_.messages.empty());

    QVERIFY(QDir(temporary.path()).mkdir(QStringLiteral("gone")));
    const std::unique_ptr<QMimeData> withFile(exporter()->dragData());
    if (before.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", before);
    QVERIFY(withFile);
    QCOMPARE(withFile->urls().size(), 1);
    QVERIFY(withFile->urls()[0].toLocalFile().startsWith(temporary.filePath(QStringLiteral("gone/qrgen-drag-"))));
}

void TestPictureExport::dragFolderGoesWithProgram_data() {
    // clang-format off
    QTest::addColumn<int>("signal");  // 0: the display's X server dies
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGHUP") << int(SIGHUP);
    QTest::newRow("lost display") << 0;
    // clang-format on
}

// Logging out, Ctrl+C, a closed terminal or a dead X server end the program
// cleanly enough to take the folder, with what was typed, along.
void TestPictureExport::dragFolderGoesWithProgram() {
    QFETCH(int, signal);
    QTemporaryDir parent;
    PrivateXServer xServer;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (signal == 0) {
        if (xServer.display().isEmpty()) QSKIP("needs Xvfb");
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("DISPLAY"), xServer.display());
    }
    DragChild child(parent.path(), environment);
    QVERIFY2(QFileInfo::exists(child.file()), qPrintable(child.process().readAllStandardError()));
    if (signal == 0)
        xServer.stop();
    else
        ::kill(static_cast<pid_t>(child.process().processId()), signal);
    QVERIFY(child.process().waitForFinished(10'000));
    QCOMPARE(child.process().exitStatus(), QProcess::NormalExit);
    QVERIFY(!QFileInfo::exists(child.folder()));
}

// A killed program leaves its folder; the next start removes it, but not the
// folder of a window still running, another user's, or a link.
void TestPictureExport::staleDragFoldersRemovedAtStart() {
    QTemporaryDir parent;
    DragChild running(parent.path());
    QVERIFY(QFileInfo::exists(running.file()));
    QString stale;
    {
        DragChild killed(parent.path());
        stale = killed.folder();
        ::kill(static_cast<pid_t>(killed.process().processId()), SIGKILL);
        QVERIFY(killed.process().waitForFinished(10'000));
    }
    QVERIFY(QFileInfo::exists(stale));
    // Another user's: only root can make one.
    const QString foreign = parent.filePath(QStringLiteral("qrgen-drag-foreign"));
    const bool hasForeign =
        geteuid() == 0 && QDir().mkdir(foreign) && chown(QFile::encodeName(foreign).constData(), 65534, 65534) == 0;
    QVERIFY(QFile::link(stale, parent.filePath(QStringLiteral("qrgen-drag-link"))));

    DragChild next(parent.path());
    QVERIFY(QFileInfo::exists(next.file()));
    QVERIFY(!QFileInfo::exists(stale));
    QVERIFY(QFileInfo::exists(running.file()));
    QVERIFY(QFileInfo(parent.filePath(QStringLiteral("qrgen-drag-link"))).isSymLink());
    if (hasForeign) QVERIFY(QFileInfo::exists(foreign));
}

QTEST_MAIN(TestPictureExport)
#include "tst_picture_export.moc"
