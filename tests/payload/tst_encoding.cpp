// Payload encoding: every UTF-8 byte percent-encoded, the conversion chain
// stage by stage (GBK as a second source code page), invalid input replaced
// rather than fatal, and the GB18030 byte count the length counter shows.
#include "payload/bytes.h"
#include "payload/encoding.h"

#include <QtTest>

namespace {

// Copies a Bytes buffer into a QByteArray so QCOMPARE can print both sides on failure. The length
// comes from the vector, so the zero bytes in UTF-16 buffers are kept rather than ending the copy.
QByteArray ToBytes(const payload::Bytes& bytes) {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

// Builds Bytes from a QByteArray's iterator range, zero bytes included. This lets the hand-made
// UTF-16 rows below reach WideToMultiByte byte for byte.
payload::Bytes FromBytes(const QByteArray& bytes) {
    return payload::Bytes(bytes.begin(), bytes.end());
}

// Passes the QByteArray's explicit size, so the view covers embedded zero bytes and does not stop
// at the first one.
std::string_view View(const QByteArray& bytes) {
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

}  // namespace

// Registers CodePage with Qt's meta-type system, which QTest needs before CodePage can be a column
// type in the _data tables.
Q_DECLARE_METATYPE(payload::CodePage)

class TestEncoding : public QObject {
    Q_OBJECT

private slots:
    void encodesEveryUtf8Byte_data();
    void encodesEveryUtf8Byte();
    void encodedLengthIsThreeTimesUtf8Length_data();
    void encodedLengthIsThreeTimesUtf8Length();
    void workedExampleStageByStage();
    void invalidInputIsReplacedNotFatal_data();
    void invalidInputIsReplacedNotFatal();
    void unrepresentableCharactersBecomeQuestionMarks_data();
    void unrepresentableCharactersBecomeQuestionMarks();
    void countsGb18030Bytes_data();
    void countsGb18030Bytes();
    void unknownCodePageConvertsNothing();
};

// Every byte of the UTF-8 form becomes %XX, letters and digits included. A GBK source is first
// converted to UTF-8. For example, the GBK bytes C2 EB become E7 A0 81 and then "%E7%A0%81", which
// is the same output as the UTF-8 row.
void TestEncoding::encodesEveryUtf8Byte_data() {
    // clang-format off
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<payload::CodePage>("codePage");
    QTest::addColumn<QByteArray>("encoded");
    // 0x0D and 0x0A keep their leading zero, so each byte takes exactly three characters.
    QTest::newRow("CR LF gets leading zeros") << QByteArray("\r\n") << payload::CodePage::Utf8 << QByteArray("%0D%0A");
    QTest::newRow("letters, digits, hyphen") << QByteArray("A-1") << payload::CodePage::Utf8 << QByteArray("%41%2D%31");
    QTest::newRow("full stop and slash") << QByteArray("./") << payload::CodePage::Utf8 << QByteArray("%2E%2F");
    // Space becomes %20 and '+' becomes %2B, so a query decoder that reads '+' as a space still
    // gets both characters back.
    QTest::newRow("space is %20, plus escaped") << QByteArray(" +") << payload::CodePage::Utf8 << QByteArray("%20%2B");
    QTest::newRow("码 from UTF-8") << QByteArray("码") << payload::CodePage::Utf8 << QByteArray("%E7%A0%81");
    QTest::newRow("码 from CP936") << QByteArray("\xC2\xEB") << payload::CodePage::Gbk << QByteArray("%E7%A0%81");
    QTest::newRow("a b码 from UTF-8") << QByteArray("a b码") << payload::CodePage::Utf8
                                      << QByteArray("%61%20%62%E7%A0%81");
    QTest::newRow("a b码 from CP936") << QByteArray("a b\xC2\xEB") << payload::CodePage::Gbk
                                      << QByteArray("%61%20%62%E7%A0%81");
    // The hex digits are upper case: C3 BF stays "%C3%BF" and is not written in lower case.
    QTest::newRow("high byte upper-case") << QByteArray("\xC3\xBF") << payload::CodePage::Utf8 << QByteArray("%C3%BF");
    // An empty payload gives an empty string and no error, from either code page.
    QTest::newRow("empty from UTF-8") << QByteArray() << payload::CodePage::Utf8 << QByteArray();
    QTest::newRow("empty from CP936") << QByteArray() << payload::CodePage::Gbk << QByteArray();
    // clang-format on
}

void TestEncoding::encodesEveryUtf8Byte() {
    QFETCH(QByteArray, payload);
    QFETCH(payload::CodePage, codePage);
    QFETCH(QByteArray, encoded);
    QCOMPARE(QByteArray::fromStdString(payload::EncodePayload(View(payload), codePage)), encoded);
}

// Each row's expected length is 3 × its UTF-8 byte count. U+7801 takes 3 bytes, so 1000 of them
// make 3000 bytes. "a码\r\n" is 1+3+2 = 6 bytes, and 500 repeats make 3000.
void TestEncoding::encodedLengthIsThreeTimesUtf8Length_data() {
    // clang-format off
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<int>("utf8Length");
    QTest::newRow("one ASCII byte") << QByteArray("x") << 1;
    QTest::newRow("1000 Chinese characters") << QString(1000, QChar(0x7801)).toUtf8() << 3000;
    QTest::newRow("mixed 3000 bytes") << QByteArray("a码\r\n").repeated(500) << 3000;
    // clang-format on
}

void TestEncoding::encodedLengthIsThreeTimesUtf8Length() {
    QFETCH(QByteArray, payload);
    QFETCH(int, utf8Length);
    // This call gives no code page. Since every row is UTF-8, the expected length depends on the
    // default code page reading the input as UTF-8.
    const std::string encoded = payload::EncodePayload(View(payload));
    QCOMPARE(encoded.size(), std::size_t(3 * utf8Length));
    // Qt's own percent decoding of the output gives back the input exactly, so no byte is lost,
    // added or reordered.
    QCOMPARE(QByteArray::fromPercentEncoding(QByteArray::fromStdString(encoded)), payload);
}

void TestEncoding::workedExampleStageByStage() {
    // These are the GBK bytes of "a b码": three ASCII bytes, then the two-byte GBK form of 码.
    const QByteArray cp936("\x61\x20\x62\xC2\xEB", 5);
    const payload::Bytes wide = payload::AnsiToWide(View(cp936), payload::CodePage::Gbk);
    // The wide stage is UTF-16 little-endian plus one zero terminating unit. Four characters give
    // 8 bytes, plus 2 bytes for the terminator, making 10. 码 is unit 0x7801, which is stored as 01
    // 78.
    QCOMPARE(ToBytes(wide), QByteArray("\x61\x00\x20\x00\x62\x00\x01\x78\x00\x00", 10));

    const std::string utf8 = payload::WideToMultiByte(wide, payload::CodePage::Utf8);
    // The second stage stops at the terminating unit and writes 6 bytes: 61 20 62 for the ASCII,
    // then E7 A0 81 for 码.
    QCOMPARE(QByteArray::fromStdString(utf8), QByteArray("\x61\x20\x62\xE7\xA0\x81"));
    // AnsiToUtf8 must equal the two stages run one after the other, and EncodePayload is the
    // percent form of that result.
    QCOMPARE(payload::AnsiToUtf8(View(cp936), payload::CodePage::Gbk), utf8);
    QCOMPARE(payload::EncodePayload(View(cp936), payload::CodePage::Gbk), std::string("%61%20%62%E7%A0%81"));

    // The window delivers UTF-8: the same stages, the same result.
    const QByteArray windowText("a b码");
    // UTF-8 input yields the identical wide buffer, terminator included, so the later stages
    // cannot tell which source they were given.
    QCOMPARE(ToBytes(payload::AnsiToWide(View(windowText), payload::CodePage::Utf8)), ToBytes(wide));
    QCOMPARE(payload::AnsiToUtf8(View(windowText)), utf8);
}

// Malformed input never fails. Each bad piece becomes U+FFFD, which is EF BF BD in UTF-8, and the
// rest of the text survives.
void TestEncoding::invalidInputIsReplacedNotFatal_data() {
    // clang-format off
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<payload::CodePage>("codePage");
    QTest::addColumn<QByteArray>("utf8");
    const QByteArray replacement("\xEF\xBF\xBD");
    // A GBK lead byte with nothing after it becomes a single replacement character.
    QTest::newRow("CP936 lone lead byte at the end") << QByteArray("a\xC2") << payload::CodePage::Gbk
                                                     << "a" + replacement;
    // The space after 0x81 is not consumed as a trail byte. Only the lead byte is replaced, and "
    // b" stays intact.
    QTest::newRow("CP936 lead byte before ASCII") << QByteArray("\x81 b") << payload::CodePage::Gbk
                                                  << replacement + " b";
    QTest::newRow("UTF-8 stray byte") << QByteArray("a\xFF" "b") << payload::CodePage::Utf8
                                      << "a" + replacement + "b";
    QTest::newRow("UTF-8 cut-off sequence") << QByteArray("a\xE7\xA0") << payload::CodePage::Utf8
                                            << "a" + replacement;
    // An encoded surrogate gives three replacements, one for each of its bytes, not a single one
    // for the whole sequence.
    QTest::newRow("UTF-8 encoded surrogate") << QByteArray("\xED\xA0\x80" "z") << payload::CodePage::Utf8
                                             << replacement.repeated(3) + "z";
    // clang-format on
}

void TestEncoding::invalidInputIsReplacedNotFatal() {
    QFETCH(QByteArray, input);
    QFETCH(payload::CodePage, codePage);
    QFETCH(QByteArray, utf8);
    QCOMPARE(QByteArray::fromStdString(payload::AnsiToUtf8(View(input), codePage)), utf8);
    // Each replacement is 3 UTF-8 bytes and each byte is 3 characters. For example, "a" plus one
    // replacement is 4 bytes, which encodes to 12 characters.
    QCOMPARE(payload::EncodePayload(View(input), codePage).size(), std::size_t(3 * utf8.size()));
}

// Each row hands raw UTF-16LE bytes straight to WideToMultiByte, which skips AnsiToWide's
// clean-up.
void TestEncoding::unrepresentableCharactersBecomeQuestionMarks_data() {
    // clang-format off
    QTest::addColumn<QByteArray>("wide");
    QTest::addColumn<payload::CodePage>("codePage");
    QTest::addColumn<QByteArray>("text");
    // The emoji is a surrogate pair in UTF-16, yet it yields a single '?'. The substitution counts
    // characters, not units.
    QTest::newRow("emoji has no CP936 form") << ToBytes(payload::AnsiToWide("a😀b", payload::CodePage::Utf8))
                                             << payload::CodePage::Gbk << QByteArray("a?b");
    // A lone D800 unit, stored as 00 D8, becomes '?', and the following 'b' still converts.
    QTest::newRow("lone high surrogate") << QByteArray("a\x00\x00\xD8" "b\x00", 6) << payload::CodePage::Utf8
                                         << QByteArray("a?b");
    // With 3 bytes, the final 'b' is half a unit, and it turns into '?'.
    QTest::newRow("stray odd byte") << QByteArray("a\x00" "b", 3) << payload::CodePage::Utf8 << QByteArray("a?");
    // A zero unit in the middle ends the text, so the "b" after it is dropped.
    QTest::newRow("cut at the first zero unit") << QByteArray("a\x00\x00\x00" "b\x00", 6) << payload::CodePage::Utf8
                                                << QByteArray("a");
    // Without any terminating unit, conversion runs to the end of the buffer.
    QTest::newRow("no zero unit at all") << QByteArray("a\x00" "b\x00", 4) << payload::CodePage::Utf8
                                         << QByteArray("ab");
    // clang-format on
}

void TestEncoding::unrepresentableCharactersBecomeQuestionMarks() {
    QFETCH(QByteArray, wide);
    QFETCH(payload::CodePage, codePage);
    QFETCH(QByteArray, text);
    QCOMPARE(QByteArray::fromStdString(payload::WideToMultiByte(FromBytes(wide), codePage)), text);
}

// Utf8ToGb18030's output size is the count shown by the length counter. ASCII takes 1 byte,
// Chinese characters and full-width punctuation take 2, and CR LF takes 2.
void TestEncoding::countsGb18030Bytes_data() {
    // clang-format off
    QTest::addColumn<QByteArray>("utf8");
    QTest::addColumn<int>("length");
    QTest::newRow("empty") << QByteArray() << 0;
    QTest::newRow("ASCII counts 1") << QByteArray("a") << 1;
    QTest::newRow("Chinese counts 2") << QByteArray("码") << 2;
    QTest::newRow("full-width colon counts 2") << QByteArray("：") << 2;
    QTest::newRow("CR LF counts 2") << QByteArray("\r\n") << 2;
    // 生成 is 4, the space is 1, QR is 2, CR LF is 2 and 码 is 2, making 11.
    QTest::newRow("mixed") << QByteArray("生成 QR\r\n码") << 11;
    QTest::newRow("300 Chinese characters") << QString(300, QChar(0x7801)).toUtf8() << 600;
    // 0xFF is read as U+FFFD, which is one of GB18030's four-byte characters, so the total is 1 +
    // 4 + 1 = 6.
    QTest::newRow("a byte not UTF-8 counts as U+FFFD") << QByteArray("a\xFF" "b") << 6;
    // The two leftover bytes of the cut sequence form one U+FFFD, so the total is 1 + 4 = 5.
    QTest::newRow("a cut-off sequence counts as U+FFFD") << QByteArray("a\xE7\xA0") << 5;
    // clang-format on
}

void TestEncoding::countsGb18030Bytes() {
    QFETCH(QByteArray, utf8);
    QFETCH(int, length);
    QCOMPARE(payload::Utf8ToGb18030(View(utf8)).size(), std::size_t(length));
}

void TestEncoding::unknownCodePageConvertsNothing() {
    // The cast produces a value that the conversions take as an unknown code page.
    const auto unknown = static_cast<payload::CodePage>(12345);
    // For an unknown source code page, AnsiToWide gives only the two-byte terminating unit. For an
    // unknown target, WideToMultiByte gives an empty string.
    QCOMPARE(ToBytes(payload::AnsiToWide("abc", unknown)), QByteArray("\x00\x00", 2));
    QCOMPARE(payload::WideToMultiByte(payload::AnsiToWide("abc", payload::CodePage::Utf8), unknown),
             std::string());
}

// QTEST_APPLESS_MAIN supplies main without creating an application object. The .moc include is
// needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_APPLESS_MAIN(TestEncoding)
#include "tst_encoding.moc"
