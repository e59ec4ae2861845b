// Arbitrary device parameter texts: either a setting the serial port can be given, or a
// refusal with a reason.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "pc/comport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text = "COM1:" + std::string(reinterpret_cast<const char*>(data), size);
    LineSetting setting;
    std::string refusal;
    if (parseDeviceText(text, setting, refusal)) {
        const bool sane = setting.speed > 0 && setting.dataBits >= 5 && setting.dataBits <= 8 &&
                          (setting.stopBits == 1 || setting.stopBits == 2);
        if (!sane) std::abort();
    } else if (refusal.empty()) {
        std::abort();
    }
    return 0;
}
