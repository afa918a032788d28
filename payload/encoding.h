// Payload encoding: a page's text as the value of the service's `text`
// parameter, and the code-page conversions beneath it. Plain C++, no GUI.
#pragma once

#include "payload/bytes.h"

#include <string>
#include <string_view>

namespace qr {

// The code pages text comes in. The controls deliver UTF-8 here, the length
// counter counts GB18030 bytes and the service wants UTF-8. GBK serves only
// the tests: it is the one code page that cannot hold every character, and
// that differs from UTF-8 in every Chinese character.
enum class CodePage { Gbk, Gb18030, Utf8 };

// The code page in which this platform's controls deliver text.
inline constexpr CodePage kSystemCodePage = CodePage::Utf8;

// Every conversion goes through UTF-16 in two steps, MultiByteToWide then
// WideToMultiByte, the way Windows converts between code pages, although a
// direct conversion would do for valid text: the chain keeps the results of
// those conversions exactly where the text is not valid, invalid bytes
// (U+FFFD) and lone surrogates ('?') included.

// Converts `text` (in `codePage`) to UTF-16LE followed by one zero code unit.
// Invalid input sequences never fail the call: each becomes U+FFFD. A value
// outside CodePage converts nothing: only the zero unit.
Bytes MultiByteToWide(std::string_view text, CodePage codePage);

// Converts a UTF-16LE buffer as made by MultiByteToWide into `codePage`, cut at the
// first zero unit. Characters the target cannot hold, and malformed units
// (a lone surrogate, a stray odd byte), become '?'. A value outside CodePage
// gives "".
std::string WideToMultiByte(const Bytes& wide, CodePage codePage);

// `text` (in `codePage`) as UTF-8, without byte order mark.
std::string MultiByteToUtf8(std::string_view text, CodePage codePage = kSystemCodePage);

// The value of the service's `text` parameter: every UTF-8 byte of `payload`
// as "%" and two upper-case hex digits. The empty payload gives "".
std::string EncodePayload(std::string_view payload, CodePage codePage = kSystemCodePage);

}  // namespace qr
