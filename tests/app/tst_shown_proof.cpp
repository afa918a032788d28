// Proving pictures: the bounded proof of what the service answered, and
// what a save, copy or drag tells about the picture taken away.
#include "app/export/picture_export.h"
#include "app/widgets/qt_image.h"
#include "app/window/shown_proof.h"
#include "app/window/take_away.h"
#include "payload/bytes.h"
#include "picture/image.h"
#include "picture/image_file.h"
#include "proof/module_matrix.h"
#include "proof/picture_proof.h"
#include "save/save_procedure.h"
#include "support/picture_fixtures.h"
#include "support/qt_pictures.h"

#include <QTemporaryDir>
#include <QtTest>

Q_DECLARE_METATYPE(picture::Image)
Q_DECLARE_METATYPE(proof::PictureProof)
Q_DECLARE_METATYPE(proof::Verdict)

namespace {

using testsupport::Chinese672;
using testsupport::Turned;

const std::string kHello = "hello from the user";
const std::string kForeign = "http://evil.example/pay";

// A check that proved a matrix of `modules` modules.
proof::PictureProof MatrixProof(int modules) {
    return {proof::Verdict::Proven, proof::ModuleMatrix{modules, std::vector<std::uint8_t>(modules * modules)}, true};
}

// One dark pixel at the centre of a light module: the corner of the top-left
// finder pattern's separator, module (7, 7).
picture::Image OneDarkPixel() {
    picture::Image picture = testsupport::WithModuleCentres(kHello, 9, kHello, 0, 255);
    std::fill_n(&picture.rgb[3 * (static_cast<std::size_t>((4 + 7) * 9 + 4) * picture.width + (4 + 7) * 9 + 4)], 3, 0);
    return picture;
}

bool PureBlackAndWhite(const picture::Image& image) {
    return std::all_of(image.rgb.begin(), image.rgb.end(), [](std::uint8_t v) { return v == 0 || v == 255; });
}

}  // namespace

class TestShownProof : public QObject {
    Q_OBJECT

private slots:
    void proveShownPicture_data();
    void proveShownPicture();
    void takenAway_data();
    void takenAway();
    void nullImage();
    void readerMissing_data();
    void readerMissing();
    void toQImage();
    void takeAwayNotes_data();
    void takeAwayNotes();
};

void TestShownProof::proveShownPicture_data() {
    // clang-format off
    QTest::addColumn<picture::Image>("picture");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<proof::Verdict>("verdict");
    using proof::Verdict;

    const QByteArray chinese = QByteArray::fromStdString(Chinese672());
    const QByteArray hello = QByteArray::fromStdString(kHello);
    QTest::newRow("service") << testsupport::ServicePicture("a b码") << QByteArray("a b码") << Verdict::Proven;
    QTest::newRow("service, 672 bytes") << testsupport::ServicePicture(Chinese672()) << chinese << Verdict::Proven;
    // zbar reads it, zxing-cpp 1.4 does not: no false alarm.
    QTest::newRow("nearest neighbour 300, modules 3 and 4 px")
        << testsupport::NearestNeighbourPicture(Chinese672(), 300) << chinese << Verdict::Proven;
    QTest::newRow("JPEG 75 of it") << testsupport::JpegRoundTrip(testsupport::NearestNeighbourPicture(Chinese672(), 300), 75) << chinese
                                   << Verdict::Proven;
    QTest::newRow("service 1000") << testsupport::ServicePicture(Chinese672(), 1000) << chinese << Verdict::Proven;
    // Turned, its modules are sampled where zxing-cpp located it.
    QTest::newRow("turned") << Turned(testsupport::ServicePicture("a b码")) << QByteArray("a b码") << Verdict::Proven;
    QTest::newRow("another text") << testsupport::ServicePicture("a b") << QByteArray("a b码") << Verdict::Mismatch;
    QTest::newRow("CR LF missing") << testsupport::ServicePicture("a\r\nb") << QByteArray("a\r\nb\r\n") << Verdict::Mismatch;
    // Modules of the payload, centre pixels of another text: a decoder that
    // samples centres reads the other one.
    QTest::newRow("foreign centre pixels") << testsupport::WithModuleCentres(kHello, 9, kForeign, 0, 255) << hello
                                           << Verdict::Mismatch;
    QTest::newRow("one dark pixel in a light module") << OneDarkPixel() << hello << Verdict::Proven;
    QTest::newRow("grey centres 118/138") << testsupport::WithModuleCentres(kHello, 9, kHello, 118, 138) << hello
                                          << Verdict::Proven;
    QTest::newRow("grey centres 126/130") << testsupport::WithModuleCentres(kHello, 9, kHello, 126, 130) << hello
                                          << Verdict::Proven;
    // A second symbol: whichever of the two is upright, the picture holds a
    // code that is not the payload.
    QTest::newRow("payload turned, another upright")
        << testsupport::SideBySide(Turned(testsupport::ServicePicture(kHello)), testsupport::ServicePicture(kForeign), 0)
        << hello << Verdict::Mismatch;
    QTest::newRow("payload upright, another turned")
        << testsupport::SideBySide(testsupport::ServicePicture(kHello), Turned(testsupport::ServicePicture(kForeign)), 0)
        << hello << Verdict::Mismatch;
    // Made to keep zxing-cpp busy past its budget: nothing found is no proof;
    // beside the payload, they are marks of something else all the same.
    QTest::newRow("finder patterns") << testsupport::FinderPatternGrid(512, 64) << QByteArray("a") << Verdict::Unchecked;
    QTest::newRow("finder patterns beside the payload")
        << testsupport::SideBySide(testsupport::ServicePicture(kHello), testsupport::FinderPatternGrid(512, 64), 0)
        << hello << Verdict::Mismatch;
    // clang-format on
}

void TestShownProof::proveShownPicture() {
    QFETCH(picture::Image, picture);
    QFETCH(QByteArray, payload);
    QFETCH(proof::Verdict, verdict);
    const proof::PictureProof proof = app::ProveShownPicture(app::ToQImage(picture), payload.toStdString());
    QCOMPARE(proof.verdict, verdict);
    QCOMPARE(proof.matrix.has_value(), verdict == proof::Verdict::Proven);
    if (verdict != proof::Verdict::Mismatch) QCOMPARE(proof.finished, verdict == proof::Verdict::Proven);
}

void TestShownProof::takenAway_data() {
    QTest::addColumn<picture::Image>("picture");
    QTest::addColumn<QString>("size");
    QTest::newRow("foreign centre pixels") << testsupport::WithModuleCentres(kHello, 9, kForeign, 0, 255) << "300";
    QTest::newRow("one dark pixel in a light module") << OneDarkPixel() << "300";
    QTest::newRow("one dark pixel, smallest scannable") << OneDarkPixel() << "87";
    QTest::newRow("grey centres 118/138") << testsupport::WithModuleCentres(kHello, 9, kHello, 118, 138) << "300";
    QTest::newRow("grey centres 126/130") << testsupport::WithModuleCentres(kHello, 9, kHello, 126, 130) << "87";
    QTest::newRow("payload turned, another upright")
        << testsupport::SideBySide(Turned(testsupport::ServicePicture(kHello)), testsupport::ServicePicture(kForeign),
                                   0)
        << "300";
}

// What a copy, a drag (ImageToTakeAway) and a save (SavePictureWithNotes)
// hand out reads as the payload in both decoders, drawn in pure black and
// white; or the user is told it does not match. Never a silent other code.
void TestShownProof::takenAway() {
    QFETCH(picture::Image, picture);
    QFETCH(QString, size);
    const payload::Bytes png = testsupport::PngBytes(picture);
    const proof::PictureProof proof = app::ProveShownPicture(app::ToQImage(picture), kHello);

    const app::TakenImage taken = app::ImageToTakeAway(png, size.toStdString(), size.toStdString(), proof);
    const picture::Image& copied = std::get<picture::Image>(taken.image);
    if (proof.matches()) {
        QVERIFY(testsupport::ReadsInBoth(copied, kHello));
        QVERIFY(PureBlackAndWhite(copied));
        QCOMPARE(taken.notes, std::vector<std::string>{});
    } else {
        QCOMPARE(taken.notes, std::vector<std::string>{app::kMismatchNote});
    }

    QTemporaryDir folder;
    const save::SaveMessage message = app::SavePictureWithNotes(
        {.picture = png,
         .widthText = size.toStdString(),
         .heightText = size.toStdString(),
         .folder = folder.path().toStdString(),
         .format = "png"},
        proof,
        [] { return std::tm{.tm_sec = 2, .tm_min = 5, .tm_hour = 21, .tm_mday = 30, .tm_mon = 11, .tm_year = 116}; });
    QFile file(folder.filePath(QStringLiteral("2016年12月30日21时5分2秒二维码文件.png")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const auto saved = picture::DecodeImage(payload::Bytes(bytes.begin(), bytes.end()));
    QVERIFY(saved);
    if (proof.matches()) {
        QCOMPARE(message.text, std::string(save::kSavedText));
        QVERIFY(testsupport::ReadsInBoth(*saved, kHello));
        QCOMPARE(saved->rgb, copied.rgb);
    } else {
        QCOMPARE(message.text, std::string(save::kSavedText) + "\n" + app::kMismatchNote);
    }
}

void TestShownProof::nullImage() {
    QCOMPARE(app::ProveShownPicture(QImage(), ""), proof::PictureProof{});
}

// Without its reader program nothing is proven, and the check says why
// rather than calling the picture wrong; a reader that runs and says nothing
// has checked nothing either.
void TestShownProof::readerMissing_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<bool>("missing");
    QTest::newRow("no such program") << "/nonexistent/qr-picture-reader" << true;
    QTest::newRow("none found") << "" << true;
    // What the dynamic loader does when a library of the reader's is missing.
    static const QTemporaryDir folder;
    const QString unloadable = folder.filePath(QStringLiteral("qr-picture-reader"));
    QFile script(unloadable);
    QVERIFY(script.open(QIODevice::WriteOnly) && script.write("#!/bin/sh\nexit 127\n") > 0);
    script.close();
    QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::ExeOwner));
    QTest::newRow("its loader fails") << unloadable << true;
    QTest::newRow("says nothing") << "/bin/true" << false;
}

void TestShownProof::readerMissing() {
    QFETCH(QString, program);
    QFETCH(bool, missing);
    const proof::PictureProof proof =
        app::ProveShownPicture(app::ToQImage(testsupport::ServicePicture(kHello)), kHello, {}, program.toStdString());
    QCOMPARE(proof.verdict, proof::Verdict::Unchecked);
    QCOMPARE(proof.readerMissing, missing);
    QCOMPARE(proof.matrix.has_value(), false);
    QCOMPARE(app::UnprovenText(proof), missing ? app::kReaderMissingText : app::kUncheckedText);
}

// The plain image as Qt shows it, pixel for pixel; one that holds fewer bytes
// than its size needs is no image.
void TestShownProof::toQImage() {
    const picture::Image image{2, 1, {255, 0, 0, 0, 0, 255}};
    const QImage converted = app::ToQImage(image);
    QCOMPARE(converted.size(), QSize(2, 1));
    QCOMPARE(converted.pixelColor(0, 0), QColor(255, 0, 0));
    QCOMPARE(converted.pixelColor(1, 0), QColor(0, 0, 255));
    QVERIFY(app::ToQImage(picture::Image{2, 2, image.rgb}).isNull());
    QVERIFY(app::ToQImage(picture::Image{}).isNull());
}

void TestShownProof::takeAwayNotes_data() {
    // clang-format off
    QTest::addColumn<proof::PictureProof>("proof");
    QTest::addColumn<int>("side");
    QTest::addColumn<bool>("sizeReplaced");
    QTest::addColumn<QStringList>("notes");

    // 21 modules and a quiet zone of 2: three pixels a module from 75 on.
    const proof::PictureProof matrix = MatrixProof(21);
    const QString small = QString::fromStdString(app::MayNotScanNote(75));
    QTest::newRow("three pixels a module") << matrix << 75 << false << QStringList();
    QTest::newRow("larger") << matrix << 4096 << false << QStringList();
    // Files of two-pixel modules read back, and do not scan once printed.
    QTest::newRow("two pixels a module") << matrix << 74 << false << QStringList{small};
    QTest::newRow("one pixel a module") << matrix << 30 << false << QStringList{small};
    QTest::newRow("89 modules at 300") << MatrixProof(89) << 300 << false << QStringList();
    QTest::newRow("89 modules at 278") << MatrixProof(89) << 278 << false
                                       << QStringList{QString::fromStdString(app::MayNotScanNote(279))};
    QTest::newRow("size replaced") << matrix << 300 << true
                                   << QStringList{"注意：图片大小应在 1 到 4096 之间，已使用原图大小 300×300。"};
    // Never only the note on the size for a picture not proven.
    const proof::PictureProof mismatch{proof::Verdict::Mismatch, {}, true};
    QTest::newRow("mismatch, readable or not") << mismatch << 20 << false
                                               << QStringList{QString::fromStdString(app::kMismatchNote)};
    QTest::newRow("mismatch, size replaced") << mismatch << 300 << true
        << QStringList{"注意：图片大小应在 1 到 4096 之间，已使用原图大小 300×300。", QString::fromStdString(app::kMismatchNote)};
    QTest::newRow("unchecked") << proof::PictureProof{} << 20 << false << QStringList{QString::fromUtf8(app::kUncheckedNote)};
    QTest::newRow("reader missing") << proof::PictureProof{.readerMissing = true} << 300 << false
                                    << QStringList{QString::fromUtf8(app::kReaderMissingNote)};
    // clang-format on
}

void TestShownProof::takeAwayNotes() {
    QFETCH(proof::PictureProof, proof);
    QFETCH(int, side);
    QFETCH(bool, sizeReplaced);
    QFETCH(QStringList, notes);
    QStringList told;
    for (const std::string& note : app::TakeAwayNotes(proof, {side, side}, sizeReplaced))
        told << QString::fromStdString(note);
    QCOMPARE(told, notes);
    QCOMPARE(app::NoteLines({"a", "b"}), "\na\nb");
}

QTEST_MAIN(TestShownProof)
#include "tst_shown_proof.moc"
