// The HTTP fetch against a scripted server on 127.0.0.1: the exact request,
// what each kind of answer leaves in the result, the target-length limit,
// that only http to a loopback host goes out without the proxy, and that the
// caller may stop waiting; and that every Debian flavour of libcurl serves.
#include "client/curl_library.h"
#include "client/fetch.h"
#include "payload/bytes.h"
#include "payload/encoding.h"
#include "payload/request.h"
#include "support/answer_child.h"
#include "support/fixture_server.h"
#include "support/memory_limit.h"

#include <QtTest>

#include <dlfcn.h>

using testsupport::Answer;
using testsupport::FixtureServer;
using testsupport::HttpAnswer;
using testsupport::HttpHead;

// Declaring these types as metatypes is what lets them serve as QTest data columns and be read
// back with QFETCH and QTEST in the data-driven tests below.
Q_DECLARE_METATYPE(testsupport::Answer)
Q_DECLARE_METATYPE(payload::RequestKind)
Q_DECLARE_METATYPE(client::FetchFailure)

namespace {

// Copies the fetched bytes into a QByteArray, so that QCOMPARE can print both sides when they
// differ; the size is cast because QByteArray counts in qsizetype.
QByteArray ToBytes(const payload::Bytes& bytes) {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

// Small enough to overrun; the deadline as the row gives it.
client::FetchLimits TestLimits(long totalTimeoutMs = client::FetchLimits{}.totalTimeoutMs) {
    client::FetchLimits limits;
    limits.totalTimeoutMs = totalTimeoutMs;
    // 64 KiB is 65'536 bytes, so the 60'000-byte body fits under the cap while the 65'537-byte
    // body overruns it by one.
    limits.maxBodyBytes = 64 * 1024;
    return limits;
}

}  // namespace

// Every test starts its own FixtureServer or listener and talks to it through client::FetchUrl;
// the environment's proxy is set up once in initTestCase, before any row runs.
class TestFetch : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void sendsExactlyTheFixedRequest();
    void resultFollowsTheAnswer_data();
    void resultFollowsTheAnswer();
    void unreachableHostGivesNoBytes();
    void refusedPeerGetsNothing();
    void callerMayStopWaiting_data();
    void callerMayStopWaiting();
    void targetLengthLimit_data();
    void targetLengthLimit();
    void otherSchemesMakeNoTraffic();
    void loopbackHostsBypassTheProxy_data();
    void loopbackHostsBypassTheProxy();
    void outOfMemoryGivesNoBytes();
    void everyCurlFlavourServes_data();
    void everyCurlFlavourServes();
};

// A dead proxy in the environment: every fetch below reaching the server
// shows that loopback hosts are not routed through it.
void TestFetch::initTestCase() {
    // An http_proxy already present is left as it is; only an unset one is given the dead address.
    if (!qEnvironmentVariableIsSet("http_proxy")) qputenv("http_proxy", "http://127.0.0.1:9");
}

void TestFetch::sendsExactlyTheFixedRequest() {
    // Nothing is enqueued, so the server gives its default answer, which the comparison below
    // shows to be the sample picture.
    FixtureServer server;
    const std::string url =
        payload::RequestPrefix(payload::RequestKind::Plain, server.baseAddress()) + payload::EncodePayload("a b码");
    // In the expected request, every byte of "a b码" is sent as a %XX escape, letters included, and
    // the request uses HTTP/1.0 with exactly three headers.
    QCOMPARE(ToBytes(client::FetchUrl(url).body), QByteArray::fromStdString(testsupport::SamplePng()));
    // clang-format off
    const std::vector<std::string> expected{
        "GET /api.php?el=l&m=10&w=300&text=%61%20%62%E7%A0%81 HTTP/1.0\r\n"
        "Host: 127.0.0.1:" + std::to_string(server.port()) + "\r\n"
        "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)\r\n"
        "Accept: */*\r\n"
        "\r\n"};
    // clang-format on
    QCOMPARE(server.requests(), expected);
}

void TestFetch::resultFollowsTheAnswer_data() {
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<QByteArray>("result");
    QTest::addColumn<client::FetchFailure>("failure");
    // Only the stalling rows wait for their deadline; the others keep the
    // default, so a slow start on a loaded machine cannot end them early.
    QTest::addColumn<long>("totalTimeoutMs");
    using Failure = client::FetchFailure;
    // Every row's sizes come from the same limits the fetch is given, so the cap rows stay one
    // byte on either side of it.
    const client::FetchLimits limits = TestLimits();
    const long deadline = limits.totalTimeoutMs;
    const long shortDeadline = 1000;
    const std::string html = "<html><body>Not Found</body></html>";
    const std::string body(60'000, 'b');
    const std::string atCap(limits.maxBodyBytes, 'c');
    const std::string overCap(limits.maxBodyBytes + 1, 'c');
    const std::string partial(300, 'p');
    // The Content-Length of 5 matches "moved", so the row shows that the redirect's own body is
    // kept rather than the Location being followed.
    const std::string redirect = "HTTP/1.0 302 Found\r\nLocation: /elsewhere\r\nContent-Length: 5\r\n\r\nmoved";

    QTest::newRow("404 with HTML gives the HTML")
        << HttpAnswer(404, html, "text/html") << QByteArray::fromStdString(html) << Failure::None << deadline;
    // An empty 200 body counts as no failure, so an empty result alone does not tell a failure
    // from success.
    QTest::newRow("200 empty gives no bytes") << HttpAnswer(200, "") << QByteArray() << Failure::None << deadline;
    QTest::newRow("no Content-Length read to the end")
        << HttpAnswer(200, body, "image/png", false) << QByteArray::fromStdString(body) << Failure::None << deadline;
    QTest::newRow("redirect not followed") << Answer{redirect} << QByteArray("moved") << Failure::None << deadline;
    // A reset and a plain close before the announced 1000 bytes both give Interrupted and keep the
    // 300 bytes that did arrive.
    QTest::newRow("reset mid-body keeps the bytes before")
        << Answer{HttpHead(200, "image/png", 1000) + partial, Answer::Ending::Reset}
        << QByteArray::fromStdString(partial) << Failure::Interrupted << deadline;
    QTest::newRow("close before Content-Length keeps the bytes")
        << Answer{HttpHead(200, "image/png", 1000) + partial} << QByteArray::fromStdString(partial)
        << Failure::Interrupted << deadline;
    // No limit of its own on the time between bytes: a pause is waited out.
    QTest::newRow("a pause mid-body is waited out")
        << Answer{HttpHead(200, "image/png") + partial, Answer::Ending::Pause, body}
        << QByteArray::fromStdString(partial + body) << Failure::None << deadline;
    // Only these stalling rows use the 1000 ms deadline, so TimedOut comes quickly; the bytes
    // received before the stall are still returned.
    QTest::newRow("stall mid-body keeps the bytes before")
        << Answer{HttpHead(200, "image/png") + partial, Answer::Ending::Stall} << QByteArray::fromStdString(partial)
        << Failure::TimedOut << shortDeadline;
    QTest::newRow("stall before any answer gives no bytes")
        << Answer{"", Answer::Ending::Stall} << QByteArray() << Failure::TimedOut << shortDeadline;
    QTest::newRow("trickling head ends at the deadline")
        << Answer{"HTTP/1.0 200 OK\r\nX-Slow: ", Answer::Ending::Trickle} << QByteArray() << Failure::TimedOut
        << shortDeadline;
    // A peer that answers with something other than an HTTP status line gives Unusable, not
    // CannotConnect, because the connection itself succeeded.
    QTest::newRow("not HTTP gives no bytes")
        << Answer{"SSH-2.0-OpenSSH_9.2\r\n"} << QByteArray() << Failure::Unusable << deadline;
    QTest::newRow("body at the cap") << HttpAnswer(200, atCap) << QByteArray::fromStdString(atCap) << Failure::None
                                     << deadline;
    QTest::newRow("body over the cap gives no bytes")
        << HttpAnswer(200, overCap) << QByteArray() << Failure::Unusable << deadline;
    QTest::newRow("over the cap without Content-Length gives no bytes")
        << HttpAnswer(200, overCap, "image/png", false) << QByteArray() << Failure::Unusable << deadline;
    // An endless stream keeps the default deadline, yet it ends as Unusable rather than TimedOut,
    // because the body cap stops it first.
    QTest::newRow("endless stream gives no bytes")
        << Answer{HttpHead(200, "image/png"), Answer::Ending::Stream} << QByteArray() << Failure::Unusable << deadline;
}

void TestFetch::resultFollowsTheAnswer() {
    QFETCH(Answer, answer);
    QFETCH(QByteArray, result);
    QFETCH(client::FetchFailure, failure);
    QFETCH(long, totalTimeoutMs);
    FixtureServer server;
    server.enqueue(answer);
    const client::FetchResult fetched =
        client::FetchUrl(server.baseAddress() + "/api.php?text=%41", TestLimits(totalTimeoutMs));
    QCOMPARE(ToBytes(fetched.body), result);
    QCOMPARE(fetched.failure, failure);
    // Exactly one connection per row: a failed or redirected answer is never retried or followed
    // to a second connection.
    QCOMPARE(server.connectionCount(), 1);
}

void TestFetch::unreachableHostGivesNoBytes() {
    const testsupport::RefusingPort nobody;
    // Nothing listens at this port, so the result is CannotConnect with no bytes, unlike the
    // refused peer below, where the connection succeeds.
    const client::FetchResult fetched = client::FetchUrl(nobody.baseAddress() + "/api.php?text=%41");
    QCOMPARE(ToBytes(fetched.body), QByteArray());
    QCOMPARE(fetched.failure, client::FetchFailure::CannotConnect);
}

// A server the caller does not accept is told nothing, and the result says
// so apart from a server that could not be reached.
void TestFetch::refusedPeerGetsNothing() {
    FixtureServer server;
    server.enqueue(HttpAnswer(200, testsupport::SamplePng()));
    const client::FetchResult fetched =
        client::FetchUrl(server.baseAddress() + "/api.php?text=%41", TestLimits(), {}, [](int) { return false; });
    QCOMPARE(ToBytes(fetched.body), QByteArray());
    QCOMPARE(fetched.failure, client::FetchFailure::PeerRefused);
    QVERIFY(server.requests().empty());
}

void TestFetch::callerMayStopWaiting_data() {
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<bool>("stops");  // the caller stops waiting after a few breaths
    QTest::addColumn<client::FetchFailure>("failure");
    QTest::newRow("stalled: abandoned") << Answer{"", Answer::Ending::Stall} << true << client::FetchFailure::Abandoned;
    QTest::newRow("answered: the caller waited")
        << HttpAnswer(200, testsupport::SamplePng()) << false << client::FetchFailure::None;
}

// A caller that stops waiting gets control back at once, long before the
// fetch's own deadline, and is asked throughout the wait.
void TestFetch::callerMayStopWaiting() {
    QFETCH(Answer, answer);
    QFETCH(bool, stops);
    FixtureServer server;
    server.enqueue(answer);
    QElapsedTimer clock;
    clock.start();
    int asked = 0;
    const client::FetchResult fetched =
        client::FetchUrl(server.baseAddress() + "/api.php?text=%41", TestLimits(), {}, {}, [&] {
            ++asked;
            // When stopping, calls one to four return true and the fifth (5 < 5) returns false, so
            // asked ends at exactly 5.
            return !stops || asked < 5;
        });
    QTEST(fetched.failure, "failure");
    QCOMPARE(ToBytes(fetched.body), stops ? QByteArray() : QByteArray::fromStdString(testsupport::SamplePng()));
    if (stops) {
        QCOMPARE(asked, 5);
        // The deadline is 30 s; five breaths are a quarter of a second.
        QVERIFY2(clock.elapsed() < 10'000, qPrintable(QString::number(clock.elapsed()) + " ms"));
    }
}

void TestFetch::targetLengthLimit_data() {
    QTest::addColumn<payload::RequestKind>("kind");
    QTest::addColumn<int>("payloadBytes");
    QTest::addColumn<bool>("sent");
    // Each 'a' is sent as %61, so 672 bytes become 2016 characters of URL; the boundary is two
    // bytes lower with the text-message prefix.
    QTest::newRow("plain prefix, 672 bytes") << payload::RequestKind::Plain << 672 << true;
    QTest::newRow("plain prefix, 673 bytes") << payload::RequestKind::Plain << 673 << false;
    QTest::newRow("text-message prefix, 670 bytes") << payload::RequestKind::TextMessage << 670 << true;
    QTest::newRow("text-message prefix, 671 bytes") << payload::RequestKind::TextMessage << 671 << false;
}

void TestFetch::targetLengthLimit() {
    QFETCH(payload::RequestKind, kind);
    QFETCH(int, payloadBytes);
    QFETCH(bool, sent);
    FixtureServer server;
    const std::string url = payload::RequestPrefix(kind, server.baseAddress()) +
                            payload::EncodePayload(std::string(static_cast<std::size_t>(payloadBytes), 'a'));
    const client::FetchResult fetched = client::FetchUrl(url);
    // An unsent request yields no body, NotSent, and no connection at all, so the limit is
    // enforced before any connection is opened.
    QCOMPARE(fetched.body.empty(), !sent);
    QCOMPARE(fetched.failure, sent ? client::FetchFailure::None : client::FetchFailure::NotSent);
    QCOMPARE(server.connectionCount(), sent ? 1 : 0);
}

void TestFetch::otherSchemesMakeNoTraffic() {
    FixtureServer server;
    const std::string https = "https" + server.baseAddress().substr(4) + "/api.php?text=%41";
    const client::FetchResult fetched = client::FetchUrl(https);
    QCOMPARE(ToBytes(fetched.body), QByteArray());
    QCOMPARE(fetched.failure, client::FetchFailure::NotSent);
    QCOMPARE(server.connectionCount(), 0);
}

void TestFetch::loopbackHostsBypassTheProxy_data() {
    QTest::addColumn<QString>("host");
    // All three spellings must reach the server despite the dead proxy; the upper-case row shows
    // that localhost is matched regardless of case.
    QTest::newRow("127.0.0.1") << "127.0.0.1";
    QTest::newRow("localhost") << "localhost";
    QTest::newRow("upper-case LOCALHOST") << "LOCALHOST";
}

void TestFetch::loopbackHostsBypassTheProxy() {
    QFETCH(QString, host);
    FixtureServer server;
    const std::string url = "http://" + host.toStdString() + ":" + std::to_string(server.port()) + "/";
    QCOMPARE(ToBytes(client::FetchUrl(url).body), QByteArray::fromStdString(testsupport::SamplePng()));
}

// Without memory for the answer the fetch says so and keeps no bytes; no
// exception crosses libcurl's frames.
void TestFetch::outOfMemoryGivesNoBytes() {
    if (!testsupport::kAddressSpaceLimitWorks) QSKIP("AddressSanitizer reserves the address space");
    // The HTTP client is opened before the address-space limit takes hold, so that the failure
    // seen comes from holding the answer rather than from loading the library.
    QVERIFY(client::OpenHttpClient());
    // The answer carries a 12 MiB body, three times the 4 MiB limit set below.
    const testsupport::AnswerChild server(HttpAnswer(200, std::string(12 << 20, 'x')).bytes);
    QVERIFY(!server.baseAddress().empty());
    client::FetchResult fetched;
    {
        // The limit lives only inside this block, so the checks after it run once the block has
        // ended its lifetime.
        const testsupport::AddressSpaceLimit limit(4 << 20);
        QVERIFY(limit.active());
        fetched = client::FetchUrl(server.baseAddress() + "/api.php?text=%41");
    }
    QCOMPARE(fetched.failure, client::FetchFailure::OutOfMemory);
    QVERIFY(fetched.body.empty());
}

void TestFetch::everyCurlFlavourServes_data() {
    QTest::addColumn<QByteArray>("soname");
    // Each soname the client knows becomes its own row, so every flavour passes or skips on its
    // own.
    for (const char* soname : client::kCurlSonames)
        QTest::newRow(soname) << QByteArray(soname);
}

void TestFetch::everyCurlFlavourServes() {
    QFETCH(QByteArray, soname);
    // This dlopen only probes whether the library is installed, so absent flavours are skipped;
    // the handle is closed at once, and LoadCurl does its own loading.
    void* installed = dlopen(soname.constData(), RTLD_LAZY | RTLD_LOCAL);
    if (!installed) QSKIP(qPrintable(soname + " is not installed"));
    dlclose(installed);
    const char* const alone[] = {soname.constData()};
    QVERIFY(client::LoadCurl(alone));
    // Missing ones before it are passed over.
    const char* const afterMissing[] = {"libcurl-missing.so.4", soname.constData()};
    QVERIFY(client::LoadCurl(afterMissing));
    const char* const none[] = {"libcurl-missing.so.4"};
    // A list holding only missing names must fail, so a success above cannot come from some
    // library loaded earlier.
    QVERIFY(!client::LoadCurl(none));
}

// No QApplication is made; none of these tests needs an event loop or widgets.
QTEST_APPLESS_MAIN(TestFetch)
#include "tst_fetch.moc"
