// The service's pure parts: decoding, query rules, the picture's geometry,
// the symbol's capacity and the command line.
#include "service/command_line.h"
#include "service/core/qr_service.h"

#include <arpa/inet.h>
#include <png.h>
#include <functional>

#include <QtTest>

using namespace service;

namespace {

// Copies by length rather than up to the first zero byte, so the "%00" row's one-byte result and
// any bytes above 127 survive the trip into a QByteArray.
QByteArray Bytes(const std::string& text) {
    return QByteArray(text.data(), qsizetype(text.size()));
}
// Converts by length for the same reason as Bytes. A query or text holding a zero byte or raw high
// bytes reaches the service unchanged.
std::string Text(const QByteArray& bytes) {
    return std::string(bytes.constData(), std::size_t(bytes.size()));
}

// One byte per pixel in row-major order, as libpng writes it when asked for PNG_FORMAT_GRAY with a
// row stride of 0.
struct GreyImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
    // Index is y * width + x, and there is no range check, so callers must keep x below width and
    // y below height. The threshold of 128 splits the only two values pictureGeometry allows, 0
    // and 255.
    bool dark(int x, int y) const { return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)] < 128; }
};

// The simplified libpng API reports errors by its return value: no longjmp.
std::optional<GreyImage> DecodeGrey(const std::vector<std::uint8_t>& png) {
    // The simplified API requires a zeroed struct with version set before begin_read. The {}
    // initialiser supplies the zeroing.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return std::nullopt;
    // The format is set only after begin_read has filled in the file's own format. Asking for GRAY
    // makes libpng expand the renderer's 1-bit pixels to one byte each.
    image.format = PNG_FORMAT_GRAY;
    // PNG_IMAGE_SIZE uses the requested format and the default stride, so the buffer matches what
    // finish_read writes.
    GreyImage grey{int(image.width), int(image.height), std::vector<std::uint8_t>(PNG_IMAGE_SIZE(image))};
    // Background and colormap are null because grey without alpha needs neither. A failed read
    // returns nullopt, and the test then fails at QVERIFY(image).
    if (!png_image_finish_read(&image, nullptr, grey.pixels.data(), 0, nullptr)) return std::nullopt;
    return grey;
}

// For requests the test expects to succeed. On refusal it logs the status and reason and returns
// an empty vector, which the caller's size check then turns into a test failure.
std::vector<std::uint8_t> RenderOrFail(const RenderRequest& request) {
    auto rendered = RenderQrPng(request);
    if (auto* refusal = std::get_if<ErrorAnswer>(&rendered)) {
        qWarning("refused %u: %s", refusal->status, refusal->reason.c_str());
        return {};
    }
    return std::get<std::vector<std::uint8_t>>(rendered);
}

// The service's command line as given after its name, with the built-in
// listen address 127.0.0.1:8731 and 2 threads by default.
std::variant<CommandLineOptions, CommandLineExit> Parse(const QStringList& args) {
    // Each QString is converted with toStdString (UTF-8). ParseCommandLine is then given a range
    // built from the vector's begin and end.
    std::vector<std::string> storage;
    for (const QString& arg : args)
        storage.push_back(arg.toStdString());
    return ParseCommandLine({storage.begin(), storage.end()}, "127.0.0.1:8731", 2);
}

// Builds the address a parsed "--listen" should yield. The port goes to network byte order through
// htons. inet_pton's result is ignored, so callers only pass dotted IPv4 literals.
sockaddr_in ListenAddress(const char* host, std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    inet_pton(AF_INET, host, &address.sin_addr);
    return address;
}

// What Parse should give for an empty command line, every field set here.
CommandLineOptions Defaults() {
    // Each field is assigned explicitly, so the expectation does not depend on the struct's own
    // member initialisers.
    CommandLineOptions options;
    // Matches the built-in address and thread count that Parse hands to ParseCommandLine.
    options.listen = ListenAddress("127.0.0.1", 8731);
    // The rows that leave these untouched expect an empty path or 0 seconds back when the option
    // is not given.
    options.socketPath = "";
    options.idleExitSeconds = 0;
    options.windowLockPath = "";
    options.threads = 2;
    // Taken from the service's own constants, so the default limits can change without editing
    // this table.
    options.maxConnections = kDefaultMaxConnections;
    options.timeoutSeconds = kDefaultTimeoutSeconds;
    options.headTimeoutSeconds = kDefaultHeadTimeoutSeconds;
    return options;
}

QString AddressText(const sockaddr_in& address) {
    char host[INET_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, &address.sin_addr, host, sizeof host);
    return QString("%1:%2").arg(host).arg(ntohs(address.sin_port));
}

}  // namespace

// Lets CommandLineOptions serve as a QTest column type for addColumn and QFETCH.
Q_DECLARE_METATYPE(CommandLineOptions)

class TestQrServiceCore : public QObject {
    Q_OBJECT

private slots:
    // QtTest calls each _data slot before the test of the same name and runs the test once per row
    // the slot adds.
    void percentDecode_data();
    void percentDecode();
    void parseQuery_data();
    void parseQuery();
    void pictureGeometry_data();
    void pictureGeometry();
    void symbolCapacity_data();
    void symbolCapacity();
    void commandLine_data();
    void commandLine();
    void badBuiltInListenAddress_data();
    void badBuiltInListenAddress();
    void connectionLimit_data();
    void connectionLimit();
};

// These rows fix the decoder's rules. Each %XX with two hex digits of either case becomes one
// byte, '+' is kept, and listed punctuation may appear raw. A raw space, '#', '|', control byte or
// byte above 127 refuses the whole input.
void TestQrServiceCore::percentDecode_data() {
    // clang-format off
    QTest::addColumn<QByteArray>("encoded");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QByteArray>("decoded");

    // Escapes are decoded byte by byte. Consecutive escaped bytes are joined as they are, with no
    // character-set check.
    QTest::newRow("every byte escaped")
        << QByteArray("%61%20%62%E7%A0%81") << true << QByteArray("a b\xE7\xA0\x81");
    QTest::newRow("lower-case hex") << QByteArray("%e7%a0%81") << true << QByteArray("\xE7\xA0\x81");
    QTest::newRow("letters then escapes") << QByteArray("smsto%3A10086") << true << QByteArray("smsto:10086");
    QTest::newRow("plus stays plus") << QByteArray("a+b") << true << QByteArray("a+b");
    // "%00" gives a single zero byte, so the expected length is 1, not 0.
    QTest::newRow("NUL byte") << QByteArray("%00") << true << QByteArray(1, '\0');
    QTest::newRow("allowed punctuation")
        << QByteArray("!$'()*,;:@/?~-._") << true << QByteArray("!$'()*,;:@/?~-._");
    QTest::newRow("empty") << QByteArray("") << true << QByteArray("");
    QTest::newRow("lone percent") << QByteArray("a%") << false << QByteArray();
    QTest::newRow("one hex digit") << QByteArray("%4") << false << QByteArray();
    QTest::newRow("non-hex digit") << QByteArray("%4G") << false << QByteArray();
    // The first '%' is followed by "%4", which is not two hex digits. The decoder refuses there
    // instead of skipping ahead to read "%41".
    QTest::newRow("escaped percent sign misread") << QByteArray("%%41") << false << QByteArray();
    // 'u' is not a hex digit, so the %uXXXX form is refused like any other bad escape.
    QTest::newRow("unicode escape") << QByteArray("%u0041") << false << QByteArray();
    QTest::newRow("raw space") << QByteArray("a b") << false << QByteArray();
    QTest::newRow("raw hash") << QByteArray("a#b") << false << QByteArray();
    QTest::newRow("raw pipe") << QByteArray("a|b") << false << QByteArray();
    QTest::newRow("raw byte above 127") << QByteArray("\xE7\xA0\x81") << false << QByteArray();
    QTest::newRow("raw control byte") << QByteArray("a\nb") << false << QByteArray();
    // clang-format on
}

// Only has_value is checked against valid. The decoded bytes are compared only for valid rows, so
// invalid rows' empty column is never read.
void TestQrServiceCore::percentDecode() {
    QFETCH(QByteArray, encoded);
    QFETCH(bool, valid);
    QFETCH(QByteArray, decoded);

    const std::optional<std::string> result = PercentDecode(Text(encoded));
    QCOMPARE(result.has_value(), valid);
    if (valid) QCOMPARE(Bytes(*result), decoded);
}

// A refusal of 0 means ParseQrQuery must yield a RenderRequest with the listed text, level, margin
// and width. Otherwise it must yield an ErrorAnswer with that status, and the other columns are
// ignored.
void TestQrServiceCore::parseQuery_data() {
    // clang-format off
    QTest::addColumn<QByteArray>("query");
    QTest::addColumn<unsigned>("refusal");  // 0: accepted
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("margin");
    QTest::addColumn<int>("width");

    const int low = int(ErrorCorrection::Low);
    const int high = int(ErrorCorrection::High);
    QTest::newRow("desktop request") << QByteArray("el=l&m=10&w=300&text=%61%E7%A0%81") << 0u
                                     << QByteArray("a\xE7\xA0\x81") << low << 10 << 300;
    // Leaving out el, m and w gives level Low, margin 10 and width 300, the same values as the
    // "desktop request" row.
    QTest::newRow("defaults") << QByteArray("text=a") << 0u << QByteArray("a") << low << 10 << 300;
    // Pairs may come in any order, and the level letter is case-insensitive: "H" gives High.
    QTest::newRow("any order and case")
        << QByteArray("w=500&text=a&m=0&el=H") << 0u << QByteArray("a") << high << 0 << 500;
    QTest::newRow("unknown keys ignored")
        << QByteArray("x=1&text=a&flag") << 0u << QByteArray("a") << low << 10 << 300;
    // Malformed escapes refuse a query only inside a recognised key's value. "%zz=1" and "w%=5"
    // have undecodable keys and are skipped, as are bad values of unknown keys.
    QTest::newRow("bad escapes in unknown keys and values ignored")
        << QByteArray("text=%61&x=%ZZ&y=%4&%zz=1&w%=5") << 0u << QByteArray("a") << low << 10 << 300;
    QTest::newRow("bytes to be escaped in unknown keys and values ignored")
        << QByteArray("x=a b<\"\x80&text=a&{}=1") << 0u << QByteArray("a") << low << 10 << 300;
    // Keys are percent-decoded before they are matched, so these escaped keys count as text and w,
    // giving width 500.
    QTest::newRow("keys compared once decoded")
        << QByteArray("%74ext=a&%77=500") << 0u << QByteArray("a") << low << 10 << 500;
    QTest::newRow("empty pairs skipped")
        << QByteArray("&&text=a&") << 0u << QByteArray("a") << low << 10 << 300;
    // Together with the refused rows below, these fix the bounds: width 21 to 4096 (20 and 4097
    // refused) and margin 0 to 2048 (-1 and 2049 refused).
    QTest::newRow("widest range") << QByteArray("text=a&w=4096&m=2048") << 0u << QByteArray("a") << low
                                  << 2048 << 4096;
    QTest::newRow("narrowest width") << QByteArray("text=a&w=21&m=0") << 0u << QByteArray("a") << low << 0
                                     << 21;
    // Leading zeros are accepted: "0300" reads as 300.
    QTest::newRow("leading zeros") << QByteArray("text=a&w=0300") << 0u << QByteArray("a") << low << 10
                                   << 300;

    // Every refusal in this table expects status 400. The zero text, level, margin and width are
    // placeholders that parseQuery never reads.
    const auto refused = [](const char* name, const char* query) {
        QTest::newRow(name) << QByteArray(query) << 400u << QByteArray() << 0 << 0 << 0;
    };
    refused("no query", "");
    refused("text missing", "el=l&m=10&w=300");
    refused("text empty", "text=");
    refused("text without value", "text");
    // A repeated text key is refused outright; neither the first nor the last value wins.
    refused("text twice", "text=a&text=b");
    refused("bad escape in text", "text=%zz");
    refused("bad escape in a known value", "text=a&el=%4");
    refused("byte to be escaped in a known value", "text=a b");
    refused("unknown level", "text=a&el=x");
    refused("empty level", "text=a&el=");
    refused("width too small", "text=a&w=20");
    refused("width too large", "text=a&w=4097");
    // Numbers are plain decimal digits only. A leading '+' is refused, as is the '-' in the
    // negative margin row.
    refused("width with sign", "text=a&w=+300");
    refused("negative margin", "text=a&m=-1");
    refused("margin too large", "text=a&m=2049");
    refused("width not decimal", "text=a&w=3e2");
    // Twenty digits overflow any integer type. The value must be refused with 400, not wrapped
    // into range.
    refused("width overflowing", "text=a&w=99999999999999999999");
    // Decoding comes first. The decoded value then ends in the escaped space (%20), which the
    // strict decimal check rejects.
    refused("width escaped oddly", "text=a&w=%33%30%30%20");
    // clang-format on
}

// On an unexpected refusal, QVERIFY2 prints the ErrorAnswer's reason. QTEST then compares each
// field against the named column of the current row.
void TestQrServiceCore::parseQuery() {
    QFETCH(QByteArray, query);
    QFETCH(unsigned, refusal);

    const auto parsed = ParseQrQuery(Text(query));
    if (refusal != 0) {
        QVERIFY(std::holds_alternative<ErrorAnswer>(parsed));
        QCOMPARE(std::get<ErrorAnswer>(parsed).status, refusal);
        return;
    }
    QVERIFY2(std::holds_alternative<RenderRequest>(parsed),
             std::holds_alternative<ErrorAnswer>(parsed) ? std::get<ErrorAnswer>(parsed).reason.c_str() : "");
    const RenderRequest& request = std::get<RenderRequest>(parsed);
    QTEST(Bytes(request.text), "text");
    QTEST(int(request.level), "level");
    QTEST(request.marginPx, "margin");
    QTEST(request.widthPx, "width");
}

void TestQrServiceCore::pictureGeometry_data() {
    // clang-format off
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("margin");
    QTest::addColumn<int>("level");

    // Appends until at least 672 bytes exist; truncate then trims any overshoot to exactly 672.
    QByteArray longest;
    while (longest.size() < 672) longest += "码a";
    longest.truncate(672);
    QTest::newRow("desktop size, short text") << QByteArray("a") << 300 << 10 << int(ErrorCorrection::Low);
    QTest::newRow("desktop size, 672 bytes") << longest << 300 << 10 << int(ErrorCorrection::Low);
    // Width 21 with no margin leaves one pixel per module if the symbol is the smallest, 21
    // modules.
    QTest::newRow("one pixel a module") << QByteArray("a") << 21 << 0 << int(ErrorCorrection::Low);
    // An odd leftover cannot be split evenly, so the two margins may differ by one pixel, which
    // the checks at 276 and 277 allow.
    QTest::newRow("odd leftover") << QByteArray("hello") << 301 << 0 << int(ErrorCorrection::Quartile);
    // A margin of 150 on each side leaves only 100 pixels for the symbol.
    QTest::newRow("wide margin") << QByteArray("hello") << 400 << 150 << int(ErrorCorrection::High);
    // 4096 is the largest width parseQuery accepts.
    QTest::newRow("largest picture") << QByteArray("hello") << 4096 << 7 << int(ErrorCorrection::Medium);
    // clang-format on
}

// The symbol's bounding box, its module size (from the 7-module finder
// square in its top-left corner) and every module's pixels are checked.
void TestQrServiceCore::pictureGeometry() {
    QFETCH(QByteArray, text);
    QFETCH(int, width);
    QFETCH(int, margin);
    QFETCH(int, level);

    // Aggregate order is text, level, margin, width. A refusal yields an empty vector and fails
    // the next check.
    const std::vector<std::uint8_t> png = RenderOrFail({Text(text), ErrorCorrection(level), margin, width});
    // 33 bytes cover the 8-byte signature and the IHDR chunk (4 length, 4 type, 13 data, 4 CRC).
    // Offset 24 is the bit depth and offset 25 the colour type, just after width and height at 16
    // to 23.
    QVERIFY(png.size() > 33);
    QCOMPARE(int(png[24]), 1);  // IHDR bit depth
    QCOMPARE(int(png[25]), 0);  // IHDR colour type: grey
    const std::optional<GreyImage> image = DecodeGrey(png);
    QVERIFY(image);
    QCOMPARE(image->width, width);
    QCOMPARE(image->height, width);
    // A 1-bit grey file expands only to 0 and 255, so any other value means scaling or smoothing
    // crept in.
    for (std::uint8_t pixel : image->pixels)
        QVERIFY(pixel == 0 || pixel == 255);

    // Starting left and top at width and right and bottom at -1 means the first dark pixel sets
    // all four edges of the bounding box.
    int left = width, top = width, right = -1, bottom = -1;
    for (int y = 0; y < width; ++y) {
        for (int x = 0; x < width; ++x) {
            if (!image->dark(x, y)) continue;
            left = std::min(left, x), right = std::max(right, x);
            top = std::min(top, y), bottom = std::max(bottom, y);
        }
    }
    const int side = right - left + 1;
    QCOMPARE(bottom - top + 1, side);
    QVERIFY(left >= margin && top >= margin);
    QVERIFY(width - 1 - right >= margin && width - 1 - bottom >= margin);
    // The leftover pixels are split between opposite sides. An odd leftover puts the extra pixel
    // on one side only.
    QVERIFY(std::abs(left - (width - 1 - right)) <= 1);
    QVERIFY(std::abs(top - (width - 1 - bottom)) <= 1);

    // Walks right along the top edge of the top-left finder square, which is 7 modules dark. The
    // light module after it stops the loop.
    int finderRun = 0;
    while (image->dark(left + finderRun, top))
        ++finderRun;
    QCOMPARE(finderRun % 7, 0);
    const int modulePx = finderRun / 7;
    QCOMPARE(side % modulePx, 0);
    const int modules = side / modulePx;
    QCOMPARE(modules % 4, 1);                            // 21, 25, ... 177
    // For example, width 300, margin 10 and a 21-module symbol give (300 - 20) / 21 = 13 pixels
    // per module. That makes a 273-pixel symbol with 27 pixels split 13 and 14 around it.
    QCOMPARE(modulePx, (width - 2 * margin) / modules);  // the largest that fits
    for (int y = top; y <= bottom; ++y) {
        for (int x = left; x <= right; ++x) {
            // Integer division rounds down to the module grid, giving the top-left pixel of the
            // module that contains (x, y). Every pixel must match it.
            const int cornerX = left + (x - left) / modulePx * modulePx;
            const int cornerY = top + (y - top) / modulePx * modulePx;
            if (image->dark(x, y) != image->dark(cornerX, cornerY)) {
                QFAIL(qPrintable(QString("module edge not sharp at %1,%2").arg(x).arg(y)));
            }
        }
    }
}

void TestQrServiceCore::symbolCapacity_data() {
    // clang-format off
    QTest::addColumn<int>("bytes");
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("margin");
    QTest::addColumn<unsigned>("refusal");

    // Version 40 holds 2953 bytes at level L and 1273 at level H; 177
    // modules need 300 - 2 * 61 pixels or more.
    QTest::newRow("largest at L") << 2953 << int(ErrorCorrection::Low) << 61 << 0u;
    // One byte past the level's capacity must give 413 instead of 400. The size check is distinct
    // from the geometry check in the last row.
    QTest::newRow("beyond L") << 2954 << int(ErrorCorrection::Low) << 10 << 413u;
    QTest::newRow("largest at H") << 1273 << int(ErrorCorrection::High) << 10 << 0u;
    QTest::newRow("beyond H") << 1274 << int(ErrorCorrection::High) << 10 << 413u;
    QTest::newRow("does not fit the picture") << 2953 << int(ErrorCorrection::Low) << 62 << 400u;
    // clang-format on
}

void TestQrServiceCore::symbolCapacity() {
    QFETCH(int, bytes);
    QFETCH(int, level);
    QFETCH(int, margin);
    QFETCH(unsigned, refusal);

    // 0xFF is neither a digit nor an alphanumeric-mode character, so the payload must be coded in
    // byte mode, whose capacities the comment above quotes.
    const auto rendered = RenderQrPng({std::string(std::size_t(bytes), '\xFF'), ErrorCorrection(level), margin, 300});
    // Success maps to 0 so it can be compared with the refusal column directly.
    const unsigned status = std::holds_alternative<ErrorAnswer>(rendered) ? std::get<ErrorAnswer>(rendered).status : 0u;
    QCOMPARE(status, refusal);
}

void TestQrServiceCore::commandLine_data() {
    // clang-format off
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitStatus");  // -1: the service runs
    QTest::addColumn<CommandLineOptions>("options");  // when it runs
    QTest::addColumn<QString>("message");  // for exit status 0: the text, or "" for any

    // Starts from Defaults and lets the lambda change only what the arguments set. Every other
    // field is therefore still checked against its default.
    const auto runs = [](const char* name, QStringList args, const std::function<void(CommandLineOptions&)>& given) {
        CommandLineOptions options = Defaults();
        given(options);
        QTest::newRow(name) << args << -1 << options << "";
    };
    // Status 0 with placeholder options. An empty message accepts any non-empty text.
    const auto answers = [](const char* name, QStringList args, const QString& message) {
        QTest::newRow(name) << args << 0 << CommandLineOptions() << message;
    };
    const auto bad = [](const char* name, QStringList args) {
        QTest::newRow(name) << args << 2 << CommandLineOptions() << "";
    };

    runs("defaults", {}, [](CommandLineOptions&) {});
    runs("every option", {"--listen", "127.0.0.1:0", "--threads", "3", "--max-connections", "10", "--timeout", "2"},
         [](CommandLineOptions& o) {
             o.listen = ListenAddress("127.0.0.1", 0);
             o.threads = 3;
             o.maxConnections = 10;
             o.timeoutSeconds = 2;
         });
    runs("any address", {"--listen", "0.0.0.0:80"}, [](CommandLineOptions& o) { o.listen = ListenAddress("0.0.0.0", 80); });
    // The unknown option after --help or --version does not turn these answers into errors.
    answers("help", {"--help", "--bogus"}, "");
    answers("version", {"--version", "--bogus"}, "qr-image-service " QRGEN_VERSION "\n");
    // --listen takes only a numeric IPv4 address with a port; a host name exits with status 2.
    bad("host name", {"--listen", "localhost:80"});
    bad("no port", {"--listen", "127.0.0.1"});
    // 65536 does not fit a 16-bit port.
    bad("port too large", {"--listen", "127.0.0.1:65536"});
    bad("no threads", {"--threads", "0"});
    // Zero threads and 65 threads are both refused.
    bad("too many threads", {"--threads", "65"});
    bad("missing value", {"--timeout"});
    bad("unknown option", {"--bogus", "1"});
    bad("stray argument", {"127.0.0.1:80"});

    const QString socket = "/run/user/1000/qrgen/qr-image-service.sock";
    const QString windowLock = "/run/user/1000/qrgen/window.lock";
    runs("socket and idle exit", {"--socket", socket, "--idle-exit", "300"}, [&](CommandLineOptions& o) {
        o.socketPath = socket.toStdString();
        o.idleExitSeconds = 300;
    });
    runs("no idle exit", {"--socket", socket}, [&](CommandLineOptions& o) { o.socketPath = socket.toStdString(); });
    runs("window lock", {"--window-lock", windowLock, "--socket", socket, "--idle-exit", "10"}, [&](CommandLineOptions& o) {
        o.socketPath = socket.toStdString();
        o.idleExitSeconds = 10;
        o.windowLockPath = windowLock.toStdString();
    });
    bad("relative socket", {"--socket", "qr.sock"});
    // "/" plus 107 letters is 108 characters. With its terminating NUL, that overflows the
    // 108-byte sun_path of a Linux Unix socket address.
    bad("socket path too long", {"--socket", "/" + QString(107, 'a')});
    // --listen and --socket exclude each other.
    bad("socket and listen", {"--listen", "127.0.0.1:0", "--socket", socket});
    bad("idle exit 0", {"--idle-exit", "0"});
    // 86401 is one second over a day of 86400 seconds.
    bad("idle exit over a day", {"--idle-exit", "86401"});
    // --window-lock is accepted only together with --socket, and only as an absolute path.
    bad("window lock without a socket", {"--window-lock", windowLock});
    bad("relative window lock", {"--socket", socket, "--window-lock", "window.lock"});

    runs("head timeout given", {"--head-timeout", "7"}, [](CommandLineOptions& o) { o.headTimeoutSeconds = 7; });
    // 600 seconds is accepted and 601 refused, so 600 is the longest head timeout.
    runs("head timeout longest", {"--head-timeout", "600"}, [](CommandLineOptions& o) { o.headTimeoutSeconds = 600; });
    bad("head timeout zero", {"--head-timeout", "0"});
    bad("head timeout too long", {"--head-timeout", "601"});
    bad("head timeout missing value", {"--head-timeout"});
    // clang-format on
}

// Every field of what runs; for what exits, its status and message.
void TestQrServiceCore::commandLine() {
    QFETCH(QStringList, args);
    QFETCH(int, exitStatus);
    QFETCH(CommandLineOptions, options);
    QFETCH(QString, message);

    const auto parsed = Parse(args);

    // Exiting rows check only status and message. The message must never be empty, even when the
    // row accepts any text.
    if (exitStatus >= 0) {
        QVERIFY(std::holds_alternative<CommandLineExit>(parsed));
        const CommandLineExit& exit = std::get<CommandLineExit>(parsed);
        QCOMPARE(exit.status, exitStatus);
        QVERIFY(!exit.message.empty());
        if (!message.isEmpty()) QCOMPARE(QString::fromStdString(exit.message), message);
        return;
    }
    QVERIFY(std::holds_alternative<CommandLineOptions>(parsed));
    const CommandLineOptions& got = std::get<CommandLineOptions>(parsed);
    // Compared through AddressText, so a mismatch prints readable addresses.
    QCOMPARE(AddressText(got.listen), AddressText(options.listen));
    QCOMPARE(got.socketPath, options.socketPath);
    QCOMPARE(got.idleExitSeconds, options.idleExitSeconds);
    QCOMPARE(got.windowLockPath, options.windowLockPath);
    QCOMPARE(got.threads, options.threads);
    QCOMPARE(got.maxConnections, options.maxConnections);
    QCOMPARE(got.timeoutSeconds, options.timeoutSeconds);
    QCOMPARE(got.headTimeoutSeconds, options.headTimeoutSeconds);
}

// The default comes from the build configuration, so it can be anything.
void TestQrServiceCore::badBuiltInListenAddress_data() {
    // clang-format off
    QTest::addColumn<QString>("defaultListen");
    QTest::newRow("host name") << "localhost:8731";
    QTest::newRow("trailing slash") << "127.0.0.1:8731/";
    QTest::newRow("no port") << "127.0.0.1";
    QTest::newRow("empty") << "";
    // clang-format on
}

void TestQrServiceCore::badBuiltInListenAddress() {
    QFETCH(QString, defaultListen);
    const std::string listen = defaultListen.toStdString();
    // With no arguments, only the built-in default is parsed, and a bad one must end in exit
    // status 2.
    const auto parsed = ParseCommandLine({}, listen, 2);
    QVERIFY(std::holds_alternative<CommandLineExit>(parsed));
    const CommandLineExit& exit = std::get<CommandLineExit>(parsed);
    QCOMPARE(exit.status, 2);
    // The message must quote the bad default in double quotes; for the empty row that is "".
    QVERIFY2(exit.message.find("\"" + listen + "\"") != std::string::npos, exit.message.c_str());
}

void TestQrServiceCore::connectionLimit_data() {
    // clang-format off
    QTest::addColumn<unsigned>("requested");
    QTest::addColumn<unsigned>("threads");
    QTest::addColumn<unsigned>("openFiles");
    QTest::addColumn<unsigned>("limit");
    // The rows match min(requested, openFiles - 16 - 2 * threads), never below 1. For example,
    // 1024 - 16 - 2 * 64 = 880, and 28 - 16 - 2 = 10 just fits.
    QTest::newRow("files to spare") << 4096u << 2u << 1048576u << 4096u;
    QTest::newRow("usual soft limit") << 4096u << 2u << 1024u << 1004u;
    QTest::newRow("every thread takes two") << 4096u << 64u << 1024u << 880u;
    QTest::newRow("just enough") << 10u << 1u << 28u << 10u;
    QTest::newRow("one short") << 10u << 1u << 27u << 9u;
    // 5 files cannot cover the 18 reserved, yet the limit stays at 1 rather than 0 or a wrapped
    // unsigned value.
    QTest::newRow("no room at all") << 10u << 1u << 5u << 1u;
    // clang-format on
}

void TestQrServiceCore::connectionLimit() {
    QFETCH(unsigned, requested);
    QFETCH(unsigned, threads);
    QFETCH(unsigned, openFiles);
    // QTEST compares FitConnectionLimit's result with the row's "limit" column.
    QTEST(FitConnectionLimit(requested, threads, openFiles), "limit");
}

// Runs the tests under QCoreApplication, with no GUI. The moc include that follows is needed
// because this Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestQrServiceCore)
#include "tst_qr_service_core.moc"
