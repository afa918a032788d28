#include "app/window/length_counter.h"

#include "payload/encoding.h"

namespace app {

std::size_t CountCodePageBytes(std::string_view utf8) {
    return payload::WideToMultiByte(payload::MultiByteToWide(utf8, payload::kSystemCodePage),
                                    payload::CodePage::Gb18030)
        .size();
}

std::string LengthCounterCaption(std::size_t bytes) {
    return "文本长度：" + std::to_string(bytes) + "/" + std::to_string(kRecommendedTextBytes);
}

// Keeping the colour at the limit stops the counter flickering while the user
// edits around it.
CounterColour CounterColourFor(std::size_t bytes) {
    if (bytes > kRecommendedTextBytes) return CounterColour::Red;
    if (bytes < kRecommendedTextBytes) return CounterColour::Black;
    return CounterColour::Unchanged;
}

}  // namespace app
