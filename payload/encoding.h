// Payload encoding: a page's text as the value of the service's `text`
// parameter, and the code-page conversions beneath it. Plain C++, no GUI.
#pragma once

#include "payload/bytes.h"

#include <string>
#include <string_view>

namespace payload {

// The code pages text comes in: the controls deliver UTF-8, the service wants
// UTF-8; GBK (which cannot hold every character) and GB18030 serve only the
// tests.
enum class CodePage { Gbk, Gb18030, Utf8 };

// The code page in which this platform's controls deliver text.
inline constexpr CodePage kSystemCodePage = CodePage::Utf8;

// Converts `text` (in `codePage`) to UTF-16LE followed by one zero code unit.
// Invalid input sequences never fail the call: each becomes U+FFFD. A value
// outside CodePage converts nothing: only the zero unit.
Bytes AnsiToWide(std::string_view text, CodePage codePage);

// A UTF-16LE buffer (as AnsiToWide makes) in `codePage`, cut at the first
// zero unit; characters the target cannot hold and malformed units (a lone
// surrogate, a stray odd byte) become '?'. A value outside CodePage gives "".
std::string WideToMultiByte(const Bytes& wide, CodePage codePage);

// `utf8` in GB18030, which holds every character: the bytes the length
// counter counts. A byte that is not UTF-8, and a sequence cut off at the end,
// becomes U+FFFD (four bytes).
std::string Utf8ToGb18030(std::string_view utf8);

// `text` (in `codePage`) as UTF-8, without byte order mark.
std::string AnsiToUtf8(std::string_view text, CodePage codePage = kSystemCodePage);

// The value of the service's `text` parameter: every UTF-8 byte of `payload`
// as "%" and two upper-case hex digits. The empty payload gives "".
std::string EncodePayload(std::string_view payload, CodePage codePage = kSystemCodePage);

}  // namespace payload
