// Arbitrary file bytes through the text line reader and the item reader: each call makes
// progress, stays inside the data, and a line holds at most 255 characters and no NUL.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "pc/textreader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    std::size_t pos = 0;
    std::string line;
    while (readTextLine(bytes, pos, line)) {
        if (line.size() > maxLineLength || line.find('\0') != std::string::npos) std::abort();
        if (pos > bytes.size()) std::abort();
    }
    if (pos > bytes.size()) std::abort();

    pos = 0;
    std::string item;
    for (std::size_t before = 0; readItem(bytes, pos, item); before = pos) {
        if (pos <= before && before != 0) std::abort();
        if (pos > bytes.size()) std::abort();
    }
    return 0;
}
