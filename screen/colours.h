// The screen's three colours, named once: the windows and the menu in the normal colour, the
// status bars in the bar colour, and the highlight (blinking, on the bar) for an indicator
// that differs from start-up and for the history marker.
#pragma once

#include <cstdint>

#include "pc/video.h"

// As the PC text modes number them: foreground 0-31 (16 added blinks), background 0-7.
struct Colour {
    int foreground;
    int background;
};

inline constexpr Colour normalColour{7, 0};
inline constexpr Colour barColour{0, 7};
inline constexpr Colour highlightColour{16, 7};

inline void useColour(Video& video, Colour colour) { setColour(video, colour.foreground, colour.background); }
inline std::uint8_t attributeOf(Colour colour) { return colourAttribute(colour.foreground, colour.background); }
