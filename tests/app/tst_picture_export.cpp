// Copying and dragging the picture out of 图片框1: what other programs get.
#include "app/picture_export.h"
#include "qr/qr.h"
#include "support/fake_platform.h"
#include "support/service_answer.h"
#include "window_driver.h"

#include <QAccessible>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMimeData>
#include <QtTest>

#include <memory>

namespace {

const std::string kPayload = "复制 copy 码\r\n";

std::optional<std::string> ReadPng(const QByteArray& png, int side) {
    const auto image = save::DecodeImage(save::Bytes(png.begin(), png.end()));
    if (!image || image->width != side || image->height != side) return std::nullopt;
    return qr::ReadQrPayload(image->rgb.data(), image->width, image->height, 3 * image->width);
}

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
    void dragCarriesImageAndFile();

private:
    PictureExport* exporter() const { return picture_->findChild<PictureExport*>(); }
    void openMenu();

    FakePlatform platform_;
    std::unique_ptr<MainWindow> window_;
    PictureBox* picture_ = nullptr;
};

void TestPictureExport::init() {
    platform_ = FakePlatform();
    window_ = std::make_unique<MainWindow>(platform_);
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    picture_ = Find<PictureBox>(*window_, "图片框1");
    QGuiApplication::clipboard()->clear();
}

void TestPictureExport::cleanup() {
    window_.reset();
}

void TestPictureExport::openMenu() {
    const QPoint centre = picture_->rect().center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, centre, picture_->mapToGlobal(centre));
    QCoreApplication::sendEvent(picture_, &event);
    QVERIFY(exporter()->menu()->isVisible());
    QCOMPARE(exporter()->copyAction()->text(), QStringLiteral("复制图片"));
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
}

// Scaled to the size boxes as a save would, PNG and image data both.
void TestPictureExport::copyPutsScaledPng() {
    const std::string png = testsupport::ServiceQrPng(kPayload);
    picture_->setPicture(std::vector<std::uint8_t>(png.begin(), png.end()));
    SetContent(Find(*window_, "编辑框1"), QStringLiteral("600"));
    openMenu();
    QVERIFY(exporter()->copyAction()->isEnabled());
    exporter()->copyAction()->trigger();
    exporter()->menu()->close();

    const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
    QVERIFY(copied);
    QCOMPARE(ReadPng(copied->data(QStringLiteral("image/png")), 600), kPayload);
    QCOMPARE(qvariant_cast<QImage>(copied->imageData()).size(), QSize(600, 600));
    QVERIFY(!copied->hasUrls());
}

// Ctrl+Shift+C from any control and the picture box's accessible action do
// what 复制图片 does, and nothing while it is greyed out.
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
        return;
    }
    QVERIFY(copied);
    QCOMPARE(ReadPng(copied->data(QStringLiteral("image/png")), 300), kPayload);
    QCOMPARE(QString(EditBoxText(Find(*window_, "编辑框_文本")).c_str()),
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
    const std::string png = testsupport::ServiceQrPng(kPayload);
    picture_->setPicture(std::vector<std::uint8_t>(png.begin(), png.end()));
    const std::unique_ptr<QMimeData> data(exporter()->dragData());
    QVERIFY(data);
    QVERIFY(data->hasImage());
    QVERIFY(data->hasFormat(QStringLiteral("text/uri-list")));
    QCOMPARE(ReadPng(data->data(QStringLiteral("image/png")), 300), kPayload);

    QCOMPARE(data->urls().size(), 1);
    const QString path = data->urls()[0].toLocalFile();
    QCOMPARE(QFileInfo(path).fileName(), QStringLiteral("2016年12月30日21时5分2秒二维码文件.png"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(ReadPng(file.readAll(), 300), kPayload);
    file.close();

    // The private folder goes with the window.
    const QString folder = QFileInfo(path).absolutePath();
    window_.reset();
    QVERIFY(!QFileInfo::exists(folder));
}

QTEST_MAIN(TestPictureExport)
#include "tst_picture_export.moc"
