/*
 * Turns the query string of an image request into a RenderRequest or a 400 ErrorAnswer.
 * ParseQrQuery splits on '&' and percent-decodes each key against a byte table built at compile
 * time. It skips unknown keys before their value is decoded, and hands known values to ParseLevel
 * or ParseBoundedNumber. A flag array indexed by QueryKey catches repeated keys.
 */
#include "service/core/qr_service.h"

#include <array>
#include <charconv>

namespace service {
namespace {

// Bytes RFC 3986 lets stand unescaped in a query: unreserved, sub-delims,
// ":", "@", "/" and "?".
constexpr std::array<bool, 256> MakeQueryByteTable() {
    // The table starts all false, so any byte not set below is refused unescaped, including '%', a
    // space and every byte from 0x80 up.
    std::array<bool, 256> allowed{};
    for (int c = 'a'; c <= 'z'; ++c)
        allowed[c] = true;
    for (int c = 'A'; c <= 'Z'; ++c)
        allowed[c] = true;
    for (int c = '0'; c <= '9'; ++c)
        allowed[c] = true;
    for (unsigned char c : std::string_view("-._~!$&'()*+,;=:@/?"))
        allowed[c] = true;
    return allowed;
}
constexpr std::array<bool, 256> kQueryByteAllowed = MakeQueryByteTable();

// Returns -1 for a non-hex character, so the caller rejects a bad escape with one sign test.
int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

ErrorAnswer BadRequest(std::string reason) {
    return ErrorAnswer{400, std::move(reason)};
}

// Only a one-byte value is read, so "low" or an empty el is refused rather than taken by its first
// letter.
std::optional<ErrorCorrection> ParseLevel(std::string_view name) {
    if (name.size() != 1) return std::nullopt;
    switch (name.front()) {
    case 'l':
    case 'L': return ErrorCorrection::Low;
    case 'm':
    case 'M': return ErrorCorrection::Medium;
    case 'q':
    case 'Q': return ErrorCorrection::Quartile;
    case 'h':
    case 'H': return ErrorCorrection::High;
    default: return std::nullopt;
    }
}

// The enumerator order is the index into ParseQrQuery's four-slot seenKeys array.
enum class QueryKey { Text, Level, Margin, Width };

// The match is exact and case-sensitive on the decoded key, so "W" or "Text" is an unknown key and
// is ignored.
std::optional<QueryKey> KnownKey(std::string_view name) {
    if (name == "text") return QueryKey::Text;
    if (name == "el") return QueryKey::Level;
    if (name == "m") return QueryKey::Margin;
    if (name == "w") return QueryKey::Width;
    return std::nullopt;
}

std::string RangeReason(std::string_view key, int min, int max) {
    return std::string(key) + " must be a whole number of pixels from " + std::to_string(min) + " to " +
           std::to_string(max);
}

}  // namespace

std::optional<unsigned> ParseBoundedNumber(std::string_view digits, unsigned min, unsigned max) {
    unsigned value = 0;
    const char* end = digits.data() + digits.size();
    // from_chars takes no sign or blank for an unsigned value.
    const auto [stop, error] = std::from_chars(digits.data(), end, value);
    // An input of "0300" in 21..4096 gives 300. "300px" fails stop != end, and "99999999999"
    // overflows unsigned, so from_chars reports an error.
    if (digits.empty() || error != std::errc() || stop != end || value < min || value > max) return std::nullopt;
    return value;
}

std::optional<std::string> PercentDecode(std::string_view encoded) {
    std::string decoded;
    decoded.reserve(encoded.size());
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        const char c = encoded[i];
        if (c == '%') {
            // An escape needs two more bytes, so "ab%4" fails: i=2 and i+2=4 reaches the size.
            if (i + 2 >= encoded.size()) return std::nullopt;
            const int high = HexDigitValue(encoded[i + 1]);
            const int low = HexDigitValue(encoded[i + 2]);
            if (high < 0 || low < 0) return std::nullopt;
            // Any byte 0..255 can come out, so the text may hold NUL or non-UTF-8 bytes. A decoded
            // '&' or '=' is plain data.
            decoded.push_back(static_cast<char>(high * 16 + low));
            i += 2;
        } else if (kQueryByteAllowed[static_cast<unsigned char>(c)]) {
            decoded.push_back(c);
        } else {
            return std::nullopt;
        }
    }
    return decoded;
}

std::variant<RenderRequest, ErrorAnswer> ParseQrQuery(std::string_view query) {
    RenderRequest request;
    std::array<bool, 4> seenKeys{};
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        // Skips the empty pairs that "&&" or a trailing '&' leave.
        if (pair.empty()) continue;

        const std::size_t eq = pair.find('=');
        const std::optional<std::string> key = PercentDecode(pair.substr(0, eq));
        // A key that fails to decode counts as unknown and is skipped, not refused.
        const std::optional<QueryKey> known = key ? KnownKey(*key) : std::nullopt;
        // Other programs may add keys of their own, written by their own rules.
        if (!known) continue;
        std::optional<std::string> value =
            PercentDecode(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1));
        if (!value) {
            return BadRequest("malformed query: a bad percent escape or a character that must be escaped");
        }

        // A key is marked only after its value decodes. A repeat is refused even with an equal
        // value, as in "w=300&w=300".
        bool& seen = seenKeys[static_cast<std::size_t>(*known)];
        if (seen) return BadRequest("key " + *key + " is given more than once");
        seen = true;

        switch (*known) {
        case QueryKey::Text: request.text = std::move(*value); break;
        case QueryKey::Level: {
            const std::optional<ErrorCorrection> level = ParseLevel(*value);
            if (!level) return BadRequest("el must be l, m, q or h");
            request.level = *level;
            break;
        }
        case QueryKey::Margin: {
            const std::optional<unsigned> margin = ParseBoundedNumber(*value, 0, kMaxMarginPx);
            if (!margin) return BadRequest(RangeReason("m", 0, kMaxMarginPx));
            request.marginPx = static_cast<int>(*margin);
            break;
        }
        case QueryKey::Width: {
            const std::optional<unsigned> width = ParseBoundedNumber(*value, kMinWidthPx, kMaxWidthPx);
            if (!width) return BadRequest(RangeReason("w", kMinWidthPx, kMaxWidthPx));
            request.widthPx = static_cast<int>(*width);
            break;
        }
        }
    }
    // This runs after the loop because text may come anywhere in the query. It also catches
    // "text=".
    if (request.text.empty()) return BadRequest("text is missing or empty");
    return request;
}

}  // namespace service
