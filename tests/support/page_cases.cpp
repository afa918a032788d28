/*
 * Builds the shared tables of generator-page cases that both the payload tests and the window
 * tests walk through, and turns a case into the request target it should produce. MakePageCases
 * lists, page by page, the refusals in the order the page checks them and the payloads of fields
 * that pass. MakePageLimitCases pairs, for each page, fields whose payload is the longest still
 * sent with fields one byte longer. PageCases and PageLimitCases build each table once, on the
 * first call, and hand out the same reference afterwards.
 */
#include "support/page_cases.h"

#include "payload/pages.h"
#include "support/desktop_request.h"

namespace testsupport {
namespace {

// Concatenates `text` `times` times, and a count of zero or less gives an empty string;
// Repeat("码", 224) gives 672 bytes, three UTF-8 bytes a character.
std::string Repeat(const std::string& text, int times) {
    std::string repeated;
    for (int i = 0; i < times; ++i)
        repeated += text;
    return repeated;
}

const std::vector<std::string> kFullCard{"张三",   "13800000000", "10000", "zhangsan",           "z@example.com",
                                         "工程师", "某公司",      "北京",  "http://example.com/"};
// Same order as kFullCard: entry i names the field that CardWith(i, ...) replaces, so both arrays
// must keep nine entries in step.
const char* const kCardFieldNames[] = {"name",      "mobile",   "qq",      "wechat", "email",
                                       "job title", "employer", "address", "website"};
const std::string kCardIncomplete = "请把个人资料填写完整，如果没有请填“无”。";
const std::string kError = "错误";

// A copy of the passing card with the field at `index` (0 to 8, unchecked) replaced, so each case
// differs from that card in one field only.
std::vector<std::string> CardWith(std::size_t index, const std::string& value) {
    std::vector<std::string> card = kFullCard;
    card[index] = value;
    return card;
}

std::vector<PageCase> MakePageCases() {
    std::vector<PageCase> cases{
        {"text a b码", Page::Text, {"a b码"}, "", "", "a b码"},
        {"text empty", Page::Text, {""}, "生成失败！请输入文本内容！", "错误！", ""},
        {"text of spaces is sent", Page::Text, {"   "}, "", "", "   "},
    };
    // One card case and one contact case for each emptied field, all expecting the same refusal:
    // leaving any one of the nine fields empty stops both pages.
    for (std::size_t i = 0; i < kFullCard.size(); ++i) {
        cases.push_back({std::string("card without ") + kCardFieldNames[i], Page::Card, CardWith(i, ""),
                         kCardIncomplete, kError, ""});
        cases.push_back({std::string("contact without ") + kCardFieldNames[i], Page::Contact, CardWith(i, ""),
                         kCardIncomplete, kError, ""});
    }
    const std::vector<PageCase> more{
        {"card all empty", Page::Card, std::vector<std::string>(9, ""), kCardIncomplete, kError, ""},
        {"card with a blank name is sent", Page::Card, CardWith(0, " "), "", "",
         "这是来自 的名片！\r\n手机：13800000000\r\nQQ：10000\r\n微信：zhangsan\r\n邮箱：z@example.com\r\n"
         "职位：工程师\r\n单位：某公司\r\n联系地址：北京\r\n网址：http://example.com/"},
        {"card of blanks is sent", Page::Card, std::vector<std::string>(9, " "), "", "",
         "这是来自 的名片！\r\n手机： \r\nQQ： \r\n微信： \r\n邮箱： \r\n职位： \r\n单位： \r\n联系地址： \r\n网址： "},

        {"url empty", Page::Url, {""}, "请输入网址！", kError, ""},
        {"url blank is sent", Page::Url, {" "}, "", "", " "},
        {"url without scheme", Page::Url, {"a.cn"}, "", "", "a.cn"},

        {"sms both empty: body first", Page::Sms, {"", ""}, "请输入短信内容！", kError, ""},
        {"sms without body", Page::Sms, {"10086", ""}, "请输入短信内容！", kError, ""},
        {"sms without number", Page::Sms, {"", "hi"}, "请输入电话号码！", kError, ""},
        {"sms filled", Page::Sms, {"10086", "hi"}, "", "", ":10086:hi"},

        {"wifi both empty: name first", Page::Wifi, {"", ""}, "请输入网络名称！", kError, ""},
        {"wifi without name", Page::Wifi, {"", "pw"}, "请输入网络名称！", kError, ""},
        {"wifi without password", Page::Wifi, {"home", ""}, "请输入密码！如果没有密码请输入“无”", kError, ""},
        {"wifi filled", Page::Wifi, {"home", "无"}, "", "", "网络名称：home，密码：无"},

        {"contact filled", Page::Contact, kFullCard, "", "",
         "BEGIN:VCARD\r\nVERSION:3.0\r\nN:张三;;;;\r\nFN:张三\r\nTEL;TYPE=CELL:13800000000\r\n"
         "EMAIL:z@example.com\r\nTITLE:工程师\r\nORG:某公司\r\nADR;TYPE=WORK:;;北京;;;;\r\n"
         "URL:http://example.com/\r\nNOTE:QQ：10000\\n微信：zhangsan\r\nEND:VCARD\r\n"},
        {"contact of 无 only: the frame", Page::Contact, std::vector<std::string>(9, "无"), "", "",
         "BEGIN:VCARD\r\nVERSION:3.0\r\nEND:VCARD\r\n"},

        {"wifi join both empty: name first", Page::WifiJoin, {"", ""}, "请输入网络名称！", kError, ""},
        {"wifi join without password", Page::WifiJoin, {"home", ""}, "请输入密码！如果没有密码请输入“无”", kError, ""},
        {"wifi join with the hint as password",
         Page::WifiJoin,
         {"home", payload::kWifiPasswordHint},
         "请输入密码！如果没有密码请输入“无”",
         kError,
         ""},
        {"wifi join WPA", Page::WifiJoin, {"HomeNet", "secret123"}, "", "", "WIFI:T:WPA;S:HomeNet;P:secret123;;"},
        {"wifi join open network", Page::WifiJoin, {"HomeNet", "无"}, "", "", "WIFI:T:nopass;S:HomeNet;;"},
    };
    cases.insert(cases.end(), more.begin(), more.end());
    return cases;
}

std::vector<PageLimitCase> MakePageLimitCases() {
    // 224 Chinese characters are 672 UTF-8 bytes, the most a plain target holds.
    const std::string chinese224 = Repeat("码", 224);
    // The card's fixed text takes 114 bytes; its nine fields may add 558 more.
    std::vector<std::string> ascii558(9, Repeat("a", 62));
    // The 558-byte fields with the name one byte longer, which gives 559 field bytes, one past the
    // card's limit.
    std::vector<std::string> ascii559 = ascii558;
    ascii559[0] += "a";
    // 300 bytes of name, seven one-byte fields, the address makes up the rest.
    const auto chineseName = [](int fieldBytes) {
        // For 558 this gives a 300-byte name, seven one-byte fields (indices 1 to 6 and 8) and an
        // address of 558 - 307 = 251 bytes, so `fieldBytes` must be at least 307.
        std::vector<std::string> fields(9, "x");
        fields[0] = Repeat("码", 100);
        fields[7] = std::string(std::size_t(fieldBytes - 300 - 7), 'a');
        return fields;
    };
    const auto addressOnly = [](std::size_t addressBytes) {
        // Every field but the address is 无, which the contact page leaves out, as the case of 无
        // only shows, so only the frame and the address line remain: 59 + 613 = 672 bytes.
        std::vector<std::string> fields(9, "无");
        fields[7] = std::string(addressBytes, 'a');
        return fields;
    };
    // Number and body: the payload adds two colons, and "smsto" goes before it.
    const std::string body663 = Repeat("信", 221);
    // Each pair straddles one limit. The SMS number and body take 1 + 667 = 668 and 2 + 667 = 669
    // bytes, or 5 + 663 with 221 three-byte characters. The password of 325 semicolons escapes to
    // 650 bytes, and 18 + 4 + 650 = 672.
    return {
        {"text of 672 bytes", Page::Text, {chinese224}, true},
        {"text of 673 bytes", Page::Text, {chinese224 + "a"}, false},
        {"card of 558 field bytes", Page::Card, ascii558, true},
        {"card of 559 field bytes", Page::Card, ascii559, false},
        {"card of 558 field bytes, a Chinese name", Page::Card, chineseName(558), true},
        {"card of 559 field bytes, a Chinese name", Page::Card, chineseName(559), false},
        {"sms of 668 bytes", Page::Sms, {"1", std::string(667, 'b')}, true},
        {"sms of 669 bytes", Page::Sms, {"12", std::string(667, 'b')}, false},
        {"sms of 668 bytes, a Chinese body", Page::Sms, {"10086", body663}, true},
        {"sms of 669 bytes, a Chinese body", Page::Sms, {"10086", body663 + "!"}, false},
        // The contact's frame and address line take 59 bytes around the address.
        {"contact of 672 bytes", Page::Contact, addressOnly(613), true},
        {"contact of 673 bytes", Page::Contact, addressOnly(614), false},
        // 18 bytes around name and password; an escaped ";" takes two.
        {"wifi join of 672 bytes, escaped", Page::WifiJoin, {"home", Repeat(";", 325)}, true},
        {"wifi join of 673 bytes, escaped", Page::WifiJoin, {"home", Repeat(";", 325) + "a"}, false},
    };
}

}  // namespace

const std::vector<PageCase>& PageCases() {
    // Built on the first call only; later calls return the same vector, so a test may keep the
    // reference.
    static const std::vector<PageCase> cases = MakePageCases();
    return cases;
}

const std::vector<PageLimitCase>& PageLimitCases() {
    static const std::vector<PageLimitCase> cases = MakePageLimitCases();
    return cases;
}

// Every page but the text-message one maps its payload through DesktopTarget. The text-message
// target is the prefix, then smsto, then every byte of the payload escaped, so ":10086:hi" follows
// smsto only in escaped form.
std::string PageTarget(const PageCase& sent) {
    if (sent.page != Page::Sms) return DesktopTarget(sent.payload);
    return std::string(kDesktopTargetPrefix) + "smsto" + EscapeEveryByte(sent.payload);
}

}  // namespace testsupport
