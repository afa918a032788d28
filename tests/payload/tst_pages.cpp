// The generator pages' rules: the card's fixed text, the contact and
// network-join codes, each page's checks in their order and the plain
// payload it plans, the request that carries it, and the longest payloads a
// request still sends.
#include "client/fetch.h"
#include "payload/encoding.h"
#include "payload/pages.h"
#include "payload/request.h"
#include "support/desktop_request.h"
#include "support/fixture_server.h"
#include "support/page_cases.h"
#include "support/service_answer.h"

#include <QtTest>

using testsupport::Page;

// These registrations let the payload, request and shared case types be QTest columns.
Q_DECLARE_METATYPE(payload::CardFields)
Q_DECLARE_METATYPE(payload::RequestKind)
Q_DECLARE_METATYPE(testsupport::PageCase)
Q_DECLARE_METATYPE(testsupport::PageLimitCase)

namespace {

// Fields in the order of the page's function arguments; the card's in the
// order of CardFields.
payload::PageOutcome PlanPage(Page page, const std::vector<std::string>& f) {
    // The lambda builds the nine card fields only for the pages that use them. f.at throws if a
    // case supplies fewer fields than its page reads.
    const auto card = [&] {
        return payload::CardFields{f.at(0), f.at(1), f.at(2), f.at(3), f.at(4), f.at(5), f.at(6), f.at(7), f.at(8)};
    };
    // Each page maps to its Plan function with arguments in the same order as the page's fields.
    switch (page) {
    case Page::Text: return payload::PlanTextQr(f.at(0));
    case Page::Card: return payload::PlanCardQr(card());
    case Page::Url: return payload::PlanUrlQr(f.at(0));
    case Page::Sms: return payload::PlanSmsQr(f.at(0), f.at(1));
    case Page::Wifi: return payload::PlanWifiQr(f.at(0), f.at(1));
    case Page::Contact: return payload::PlanContactQr(card());
    case Page::WifiJoin: return payload::PlanWifiJoinQr(f.at(0), f.at(1));
    }
    // An enum value outside the cases gets a default-constructed outcome.
    return {};
}

payload::RequestKind KindOf(Page page) {
    // Only the SMS page plans a TextMessage request. Every other page is Plain, which is what
    // checksAndOutcomes expects for each plan.
    return page == Page::Sms ? payload::RequestKind::TextMessage : payload::RequestKind::Plain;
}

// This gives the text's byte count in GBK, found by converting UTF-8 to wide and then to GBK.
// Chinese characters and full-width punctuation take 2 bytes there, against 3 in UTF-8.
std::size_t Cp936Length(const std::string& utf8) {
    return payload::WideToMultiByte(payload::AnsiToWide(utf8, payload::CodePage::Utf8), payload::CodePage::Gbk)
        .size();
}

// The card text has no fields filled in, and the name goes between 来自 and 的. It holds 32 wide
// characters plus 18 ASCII bytes (QQ and eight CR LF), so it is 32×3+18 = 114 bytes in UTF-8 and
// 32×2+18 = 82 in GBK.
const std::string kEmptyCard =
    "这是来自的名片！\r\n手机：\r\nQQ：\r\n微信：\r\n邮箱：\r\n职位：\r\n单位：\r\n联系地址：\r\n网址：";

}  // namespace

class TestPages : public QObject {
    Q_OBJECT

private slots:
    void cardFixedText();
    void cardLinesHoldTheFieldsAsTyped();
    void wifiAndSmsPayloads();
    void webAddressIsSentAsTyped();
    void contactPayload_data();
    void contactPayload();
    void wifiJoinPayload_data();
    void wifiJoinPayload();
    void checksAndOutcomes_data();
    void checksAndOutcomes();
    void symbolTextIsWhatTheServiceDecodes_data();
    void symbolTextIsWhatTheServiceDecodes();
    void textMessageRequestUrl();
    void lengthLimitsAtTheServer_data();
    void lengthLimitsAtTheServer();
};

void TestPages::cardFixedText() {
    // A default CardFields, with every field empty, must yield exactly the fixed text.
    QCOMPARE(payload::BuildCardPayload({}), kEmptyCard);
    QCOMPARE(kEmptyCard.size(), std::size_t(114));
    QCOMPARE(Cp936Length(kEmptyCard), std::size_t(82));
}

void TestPages::cardLinesHoldTheFieldsAsTyped() {
    // The fields are kept exactly as typed. The phone field's single space survives, with no
    // trimming or placeholder.
    const payload::CardFields card{"张三", " ", "10000", "wx", "e@x", "职", "单", "地址", "http://a/"};
    const std::string payload = payload::BuildCardPayload(card);
    QCOMPARE(payload, std::string("这是来自张三的名片！\r\n手机： \r\nQQ：10000\r\n微信：wx\r\n邮箱：e@x\r\n"
                                  "职位：职\r\n单位：单\r\n联系地址：地址\r\n网址：http://a/"));
    // Splitting on CR LF must give nine lines with no stray CR or LF, so each field stays on its
    // own line.
    const QStringList lines = QString::fromStdString(payload).split("\r\n");
    QCOMPARE(lines.size(), 9);
    for (const QString& line : lines)
        QVERIFY(!line.contains('\r') && !line.contains('\n'));

    const auto outcome = payload::PlanCardQr(card);
    QCOMPARE(outcome, payload::PageOutcome(payload::PagePlan{payload::RequestKind::Plain, payload}));
    // With an empty base, the URL starts with the desktop target prefix followed by the
    // percent-encoded UTF-8 of 这是来自.
    QVERIFY(payload::RequestUrl(std::get<payload::PagePlan>(outcome), "")
                .starts_with(std::string(testsupport::kDesktopTargetPrefix) + "%E8%BF%99%E6%98%AF%E6%9D%A5%E8%87%AA"));
}

void TestPages::wifiAndSmsPayloads() {
    const std::string emptyWifi = payload::BuildWifiPayload("", "");
    // The Wi-Fi text is 9 wide characters, so it is 27 bytes in UTF-8 and 18 in GBK.
    QCOMPARE(emptyWifi, std::string("网络名称：，密码："));
    QCOMPARE(emptyWifi.size(), std::size_t(27));
    QCOMPARE(Cp936Length(emptyWifi), std::size_t(18));
    // The trailing space in the name is kept.
    QCOMPARE(payload::BuildWifiPayload("家 ", "无"), std::string("网络名称：家 ，密码：无"));

    // The SMS payload is ":number:text". The "smsto" word appears only in the request, ahead of
    // the encoded payload, and it is not itself percent-encoded.
    QCOMPARE(payload::BuildSmsPayload("10086", "hi"), std::string(":10086:hi"));
    // CR LF inside the message text is kept in the payload and encoded as %0D%0A.
    const auto multiLine = payload::PlanSmsQr("1", "a\r\nb");
    QCOMPARE(multiLine, payload::PageOutcome(payload::PagePlan{payload::RequestKind::TextMessage, ":1:a\r\nb"}));
    QCOMPARE(payload::RequestUrl(std::get<payload::PagePlan>(multiLine), ""),
             std::string(testsupport::kDesktopTargetPrefix) + "smsto%3A%31%3A%61%0D%0A%62");
}

void TestPages::webAddressIsSentAsTyped() {
    // The address is planned as typed. No scheme is added when one is missing, and one that is
    // present is left alone.
    QCOMPARE(payload::PlanUrlQr("a.cn"), payload::PageOutcome(payload::PagePlan{payload::RequestKind::Plain, "a.cn"}));
    QCOMPARE(payload::RequestUrl({payload::RequestKind::Plain, "a.cn"}, ""),
             std::string(testsupport::kDesktopTargetPrefix) + "%61%2E%63%6E");
    const auto withScheme = std::get<payload::PagePlan>(payload::PlanUrlQr("http://a.cn/"));
    QCOMPARE(withScheme.payload, std::string("http://a.cn/"));
    QCOMPARE(payload::RequestUrl(withScheme, ""),
             std::string(testsupport::kDesktopTargetPrefix) + "%68%74%74%70%3A%2F%2F%61%2E%63%6E%2F");
}

void TestPages::contactPayload_data() {
    // clang-format off
    QTest::addColumn<payload::CardFields>("card");
    QTest::addColumn<QByteArray>("vcard");

    // In a vCard 3.0 value, backslash is doubled and ',' and ';' get a backslash. CR, LF and CR LF
    // each become a single "\n". QQ and WeChat share one NOTE joined by "\n". The card field order
    // is name, phone, QQ, WeChat, email, title, company, address, web address.
    const QByteArray begin = "BEGIN:VCARD\r\nVERSION:3.0\r\n";
    const QByteArray end = "END:VCARD\r\n";
    // Colons need no escape in a vCard value; line breaks of every kind do.
    QTest::newRow("escapes") << payload::CardFields{"张\\三", "+86 138", "1,2", "w\rx", "a,b@x", "CEO: a\nb",
                                               "某公司;研发部", "北京市\r\n海淀区", "http://x/?a=1;b=2"}
        << begin + "N:张\\\\三;;;;\r\nFN:张\\\\三\r\nTEL;TYPE=CELL:+86 138\r\nEMAIL:a\\,b@x\r\n"
                   "TITLE:CEO: a\\nb\r\nORG:某公司\\;研发部\r\nADR;TYPE=WORK:;;北京市\\n海淀区;;;;\r\n"
                   "URL:http://x/?a=1\\;b=2\r\nNOTE:QQ：1\\,2\\n微信：w\\nx\r\n" + end;
    // A field that is exactly "无" drops its line. Without a name both N and FN go, and a NOTE
    // keeps only the part that remains.
    QTest::newRow("无 leaves out its line") << payload::CardFields{"无", "138", "无", "wx", "无", "无", "某公司", "无", "无"}
        << begin + "TEL;TYPE=CELL:138\r\nORG:某公司\r\nNOTE:微信：wx\r\n" + end;
    QTest::newRow("note of QQ alone") << payload::CardFields{"张三", "无", "10000", "无", "无", "无", "无", "无", "无"}
        << begin + "N:张三;;;;\r\nFN:张三\r\nNOTE:QQ：10000\r\n" + end;
    // Only a whole value of "无" counts. "无名", " 无", "无无", "无 " and "无锡" are all kept.
    QTest::newRow("无 only when it is all") << payload::CardFields{"无名", " 无", "无无", "无 ", "无", "无", "无", "无锡", "无"}
        << begin + "N:无名;;;;\r\nFN:无名\r\nTEL;TYPE=CELL: 无\r\nADR;TYPE=WORK:;;无锡;;;;\r\n"
                   "NOTE:QQ：无无\\n微信：无 \r\n" + end;
    // A single space is a value, so every line appears.
    QTest::newRow("blanks are values") << payload::CardFields{" ", " ", " ", " ", " ", " ", " ", " ", " "}
        << begin + "N: ;;;;\r\nFN: \r\nTEL;TYPE=CELL: \r\nEMAIL: \r\nTITLE: \r\nORG: \r\n"
                   "ADR;TYPE=WORK:;; ;;;;\r\nURL: \r\nNOTE:QQ： \\n微信： \r\n" + end;
    // clang-format on
}

void TestPages::contactPayload() {
    QFETCH(payload::CardFields, card);
    QFETCH(QByteArray, vcard);
    QCOMPARE(QByteArray::fromStdString(payload::BuildContactPayload(card)), vcard);
}

void TestPages::wifiJoinPayload_data() {
    // clang-format off
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<QByteArray>("payload");

    // The format is WIFI:T:type;S:name;P:password;; and backslash, ';', ',', '"' and ':' each get
    // a backslash in the name and the password.
    QTest::newRow("WPA") << QByteArray("HomeNet") << QByteArray("secret123")
                         << QByteArray("WIFI:T:WPA;S:HomeNet;P:secret123;;");
    QTest::newRow("each special escaped") << QByteArray("a\\b;c,d\"e:f") << QByteArray(":;,\"\\")
                                          << QByteArray("WIFI:T:WPA;S:a\\\\b\\;c\\,d\\\"e\\:f;P:\\:\\;\\,\\\"\\\\;;");
    // A password of exactly "无" makes the network open, which gives T:nopass and no P field.
    QTest::newRow("open network") << QByteArray("家里的网") << QByteArray("无")
                                  << QByteArray("WIFI:T:nopass;S:家里的网;;");
    QTest::newRow("open network, name escaped") << QByteArray("a;b") << QByteArray("无")
                                                << QByteArray("WIFI:T:nopass;S:a\\;b;;");
    // "无" as the name, or as part of a password, changes nothing.
    QTest::newRow("无 within a password") << QByteArray("无") << QByteArray("无线")
                                         << QByteArray("WIFI:T:WPA;S:无;P:无线;;");
    // A single-space password still counts as a password, so the network stays WPA.
    QTest::newRow("blank password") << QByteArray("a") << QByteArray(" ") << QByteArray("WIFI:T:WPA;S:a;P: ;;");
    // clang-format on
}

void TestPages::wifiJoinPayload() {
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, password);
    QFETCH(QByteArray, payload);
    QCOMPARE(QByteArray::fromStdString(payload::BuildWifiJoinPayload(name.toStdString(), password.toStdString())),
             payload);
}

void TestPages::checksAndOutcomes_data() {
    QTest::addColumn<testsupport::PageCase>("click");
    // The rows come from the shared PageCases table, and each row is named after its case.
    for (const testsupport::PageCase& click : testsupport::PageCases())
        QTest::newRow(click.name.c_str()) << click;
}

// The outcome, and for a plan the request target exactly as the desktop
// program sends it.
void TestPages::checksAndOutcomes() {
    QFETCH(testsupport::PageCase, click);
    const payload::PageOutcome outcome = PlanPage(click.page, click.fields);
    // A case with a message expects the page to refuse with that message and title, and it checks
    // no request.
    if (!click.message.empty()) {
        QCOMPARE(outcome, payload::PageOutcome(payload::FieldRefusal{click.message, click.title}));
        return;
    }
    QCOMPARE(outcome, payload::PageOutcome(payload::PagePlan{KindOf(click.page), click.payload}));
    QCOMPARE(payload::RequestUrl(std::get<payload::PagePlan>(outcome), "http://h"),
             "http://h" + testsupport::PageTarget(click));
}

void TestPages::symbolTextIsWhatTheServiceDecodes_data() {
    // clang-format off
    QTest::addColumn<payload::RequestKind>("kind");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QByteArray>("text");  // what the picture must read back as
    // The expected symbol text is the payload's UTF-8. A TextMessage plan gets "smsto" ahead of
    // its payload, a zero byte ends the text, and an invalid byte becomes U+FFFD.
    QTest::newRow("a b码") << payload::RequestKind::Plain << QByteArray("a b码") << QByteArray("a b\xE7\xA0\x81");
    QTest::newRow("smsto stays") << payload::RequestKind::TextMessage << QByteArray(":1") << QByteArray("smsto:1");
    // The conversion chain ends the text at a zero byte, in the request too.
    QTest::newRow("CR LF and zero byte") << payload::RequestKind::Plain << QByteArray("\r\n\0z", 4)
                                         << QByteArray("\r\n");
    QTest::newRow("a byte that is no UTF-8") << payload::RequestKind::Plain << QByteArray("a\xFF")
                                             << QByteArray("a\xEF\xBF\xBD");
    QTest::newRow("empty") << payload::RequestKind::Plain << QByteArray() << QByteArray();
    // clang-format on
}

// The window checks the picture against SymbolText; the service draws what
// it decodes from the request: the two must agree byte for byte.
void TestPages::symbolTextIsWhatTheServiceDecodes() {
    QFETCH(payload::RequestKind, kind);
    QFETCH(QByteArray, payload);
    QFETCH(QByteArray, text);
    const payload::PagePlan plan{kind, payload.toStdString()};
    QCOMPARE(QByteArray::fromStdString(payload::SymbolText(plan)), text);
    // ServiceSymbolText decodes the request the way the service does. It returns nullopt when the
    // decoded text is empty.
    const std::optional<std::string> decoded = testsupport::ServiceSymbolText(payload::RequestUrl(plan, "http://h"));
    // An empty text is refused: no picture to check.
    QCOMPARE(decoded, text.isEmpty() ? std::nullopt : std::optional<std::string>(text.toStdString()));
}

void TestPages::textMessageRequestUrl() {
    // The local fixture server records each request line, so the exact query that was sent can be
    // checked.
    testsupport::FixtureServer server;
    const auto plan = std::get<payload::PagePlan>(payload::PlanSmsQr("10086", "hi"));
    const std::string url = payload::RequestUrl(plan, server.baseAddress());
    // After the fixed el, m and w parameters, the query carries text= with every byte of
    // "smsto:10086:hi" percent-encoded.
    QVERIFY(url.ends_with("/api.php?el=l&m=10&w=300&text=smsto%3A%31%30%30%38%36%3A%68%69"));
    QVERIFY(!client::FetchUrl(url).body.empty());
    // One fetch must make exactly one request, sent as HTTP/1.0 with the target exactly as built.
    QCOMPARE(server.requests().size(), std::size_t(1));
    QVERIFY(server.requests()[0].starts_with(
        "GET /api.php?el=l&m=10&w=300&text=smsto%3A%31%30%30%38%36%3A%68%69 HTTP/1.0\r\n"));
}

void TestPages::lengthLimitsAtTheServer_data() {
    QTest::addColumn<testsupport::PageLimitCase>("click");
    // The length-limit rows come from the shared PageLimitCases table.
    for (const testsupport::PageLimitCase& click : testsupport::PageLimitCases())
        QTest::newRow(click.name.c_str()) << click;
}

void TestPages::lengthLimitsAtTheServer() {
    QFETCH(testsupport::PageLimitCase, click);
    testsupport::FixtureServer server;
    const auto plan = std::get<payload::PagePlan>(PlanPage(click.page, click.fields));
    // An allowed payload must bring back a body. A refused one gives an empty body, and the server
    // sees no connection at all, so the limit is applied before any connection is made.
    QCOMPARE(client::FetchUrl(payload::RequestUrl(plan, server.baseAddress())).body.empty(), !click.sent);
    QCOMPARE(server.connectionCount(), click.sent ? 1 : 0);
}

QTEST_APPLESS_MAIN(TestPages)
#include "tst_pages.moc"
