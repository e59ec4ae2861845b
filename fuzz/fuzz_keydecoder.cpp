// Arbitrary terminal input, split at arbitrary points: every key is one byte or NUL and a
// scan code, nothing stays pending past the pause, and the split does not change the keys.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "host/keydecoder.h"

namespace {

void check(const std::vector<KeyText>& keys) {
    for (const KeyText& key : keys) {
        const bool ordinary = key.size() == 1;
        const bool extended = key.size() == 2 && key[0] == '\0';
        if (!ordinary && !extended) std::abort();
    }
}

std::vector<KeyText> decodeInPieces(std::string_view bytes, std::size_t piece) {
    KeyDecoder decoder;
    std::vector<KeyText> keys;
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        decodeKeyBytes(decoder, bytes.substr(at, piece), keys);
        if (decoder.pending.size() > 64) std::abort();
    }
    decodeKeyPause(decoder, keys);
    if (decoderHasPending(decoder)) std::abort();
    return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t piece = 1 + data[0] % 8;
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::vector<KeyText> whole = decodeInPieces(bytes, bytes.size() + 1);
    const std::vector<KeyText> pieces = decodeInPieces(bytes, piece);
    check(whole);
    if (whole != pieces) std::abort();
    return 0;
}
