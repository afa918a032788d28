// Proving pictures: the bounded read-back of what the service answered, and
// what a save, copy or drag tells about the picture taken away.
#include "app/picture_check.h"
#include "app/qt_image.h"
#include "support/picture_fixtures.h"
#include "support/qt_pictures.h"

#include <QtTest>

Q_DECLARE_METATYPE(save::Image)
Q_DECLARE_METATYPE(PictureCheck)

namespace {

using testsupport::Chinese672;
using testsupport::Turned;

PictureCheck GridCheck(bool matches, int modules, int quietModules) {
    save::ModuleGrid grid;
    grid.columns.assign(modules, 0);
    grid.rows.assign(modules, 0);
    grid.quietModules = quietModules;
    return {matches, grid};
}

}  // namespace

class TestPictureCheck : public QObject {
    Q_OBJECT

private slots:
    void checkPicture_data();
    void checkPicture();
    void nullImage();
    void toQImage();
    void takeAwayNotes_data();
    void takeAwayNotes();
};

void TestPictureCheck::checkPicture_data() {
    // clang-format off
    QTest::addColumn<save::Image>("picture");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<bool>("matches");
    QTest::addColumn<bool>("grid");

    const QByteArray chinese = QByteArray::fromStdString(Chinese672());
    QTest::newRow("service") << testsupport::ServicePicture("a b码") << QByteArray("a b码") << true << true;
    QTest::newRow("service, 672 bytes") << testsupport::ServicePicture(Chinese672()) << chinese << true << true;
    // zbar reads it, zxing-cpp 1.4 does not: no false alarm.
    QTest::newRow("nearest neighbour 300, modules 3 and 4 px")
        << testsupport::NearestNeighbourPicture(Chinese672(), 300) << chinese << true << true;
    QTest::newRow("JPEG 75 of it") << testsupport::JpegRoundTrip(testsupport::NearestNeighbourPicture(Chinese672(), 300), 75) << chinese
                                   << true << true;
    QTest::newRow("service 1000") << testsupport::ServicePicture(Chinese672(), 1000) << chinese << true << true;
    // Turned, it is read in the reader program, and has no grid to scale on.
    QTest::newRow("turned") << Turned(testsupport::ServicePicture("a b码")) << QByteArray("a b码") << true << false;
    QTest::newRow("another text") << testsupport::ServicePicture("a b") << QByteArray("a b码") << false << true;
    QTest::newRow("CR LF missing") << testsupport::ServicePicture("a\r\nb") << QByteArray("a\r\nb\r\n") << false << true;
    // Made to keep a decoder busy: no answer in the budget is no match.
    for (const auto& [name, picture] : testsupport::HostilePictures())
        QTest::newRow(name.c_str()) << picture << QByteArray("a") << false << false;
    // clang-format on
}

void TestPictureCheck::checkPicture() {
    QFETCH(save::Image, picture);
    QFETCH(QByteArray, payload);
    QFETCH(bool, matches);
    QFETCH(bool, grid);
    const PictureCheck check = CheckPicture(ToQImage(picture), payload.toStdString());
    QCOMPARE(check.matches, matches);
    QCOMPARE(check.grid.has_value(), grid);
}

void TestPictureCheck::nullImage() {
    QCOMPARE(CheckPicture(QImage(), "").matches, false);
}

// The plain image as Qt shows it, pixel for pixel; one that holds fewer bytes
// than its size needs is no image.
void TestPictureCheck::toQImage() {
    const save::Image image{2, 1, {255, 0, 0, 0, 0, 255}};
    const QImage converted = ToQImage(image);
    QCOMPARE(converted.size(), QSize(2, 1));
    QCOMPARE(converted.pixelColor(0, 0), QColor(255, 0, 0));
    QCOMPARE(converted.pixelColor(1, 0), QColor(0, 0, 255));
    QVERIFY(ToQImage(save::Image{2, 2, image.rgb}).isNull());
    QVERIFY(ToQImage(save::Image{}).isNull());
}

void TestPictureCheck::takeAwayNotes_data() {
    // clang-format off
    QTest::addColumn<PictureCheck>("check");
    QTest::addColumn<int>("side");
    QTest::addColumn<bool>("sizeReplaced");
    QTest::addColumn<bool>("readsBack");
    QTest::addColumn<bool>("asked");  // whether the pixels had to be read back
    QTest::addColumn<QStringList>("notes");

    // 21 modules and a quiet zone of 4: two pixels a module from 58 on.
    const PictureCheck grid = GridCheck(true, 21, 4);
    const QString unreadable = QString::fromStdString(MayNotScanNote(58));
    QTest::newRow("at the smallest readable side") << grid << 58 << false << false << false << QStringList();
    QTest::newRow("larger") << grid << 4096 << false << false << false << QStringList();
    QTest::newRow("smaller, unreadable") << grid << 57 << false << false << true << QStringList{unreadable};
    QTest::newRow("smaller, read back in both") << grid << 40 << false << true << true << QStringList();
    // The picture's own quiet zone of one module counts, the standard's 4 at most.
    QTest::newRow("one module of quiet zone") << GridCheck(true, 21, 1) << 46 << false << false << false
                                              << QStringList();
    QTest::newRow("quiet zone beyond 4") << GridCheck(true, 21, 9) << 57 << false << false << true
                                         << QStringList{unreadable};
    QTest::newRow("size replaced") << grid << 300 << true << false << false
                                   << QStringList{"注意：图片大小应在 1 到 4096 之间，已使用原图大小 300×300。"};
    QTest::newRow("mismatch, readable or not") << GridCheck(false, 21, 4) << 20 << false << false << false
                                               << QStringList{QString::fromUtf8(kMismatchNote)};
    QTest::newRow("mismatch, size replaced") << PictureCheck{} << 300 << true << false << false
        << QStringList{"注意：图片大小应在 1 到 4096 之间，已使用原图大小 300×300。", QString::fromUtf8(kMismatchNote)};
    QTest::newRow("no grid, read back") << PictureCheck{true, {}} << 300 << false << true << true << QStringList();
    QTest::newRow("no grid, not read back") << PictureCheck{true, {}} << 300 << false << false << true
                                            << QStringList{QString::fromUtf8(kMayNotScanNote)};
    // clang-format on
}

void TestPictureCheck::takeAwayNotes() {
    QFETCH(PictureCheck, check);
    QFETCH(int, side);
    QFETCH(bool, sizeReplaced);
    QFETCH(bool, readsBack);
    QFETCH(bool, asked);
    QFETCH(QStringList, notes);
    bool wasAsked = false;
    const std::vector<std::string> told = TakeAwayNotes(check, {side, side}, sizeReplaced, [&] {
        wasAsked = true;
        return readsBack;
    });
    QStringList toldList;
    for (const std::string& note : told)
        toldList << QString::fromStdString(note);
    QCOMPARE(toldList, notes);
    QCOMPARE(wasAsked, asked);
    QCOMPARE(NoteLines({"a", "b"}), "\na\nb");
}

QTEST_MAIN(TestPictureCheck)
#include "tst_picture_check.moc"
