#include "app/window/length_counter.h"

#include "payload/encoding.h"

namespace app {

std::size_t CountGb18030Bytes(std::string_view utf8) {
    return payload::Utf8ToGb18030(utf8).size();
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
