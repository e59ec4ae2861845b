// Arbitrary file bytes through the text line reader and the item reader: each call makes
// progress, a line or an item holds at most 255 characters and a line no NUL, and reading
// through a buffer of a few bytes gives exactly what the full buffer gives.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "pc/textreader.h"

namespace {

std::vector<std::string> lines(std::string_view bytes, std::size_t capacity) {
    TextSource text = textFromMemory(bytes, capacity);
    std::vector<std::string> all;
    std::string line;
    while (readTextLine(text, line)) {
        if (line.size() > maxLineLength || line.find('\0') != std::string::npos) std::abort();
        if (all.size() > bytes.size()) std::abort();
        all.push_back(line);
    }
    if (!textAtEnd(text)) std::abort();
    return all;
}

std::vector<std::string> items(std::string_view bytes, std::size_t capacity) {
    TextSource text = textFromMemory(bytes, capacity);
    std::vector<std::string> all;
    std::string item;
    while (readItem(text, item)) {
        if (item.size() > maxLineLength) std::abort();
        if (all.size() > bytes.size()) std::abort();
        all.push_back(item);
    }
    return all;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte picks the small buffer's size.
    const std::size_t small = data[0] % 7 + 1;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (lines(bytes, small) != lines(bytes, textBufferSize)) std::abort();
    if (items(bytes, small) != items(bytes, textBufferSize)) std::abort();
    return 0;
}
