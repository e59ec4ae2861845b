// The band scope's spectrum of a line of tones: the last quarter second of what was heard,
// kept in a ring, and its levels measured across the band around the tones when an operator
// shows them. Plain samples in, LineTuning's spectrum fields out.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "base/line.h"

struct RecentAudio {
    std::vector<float> samples;  // a ring, oldest at `pos`
    std::size_t pos = 0;
};

inline constexpr double recentAudioSeconds = 0.25;

// Silence, as long as the measure needs at `sampleRate`.
void clearRecentAudio(RecentAudio& recent, double sampleRate);
void keepRecentAudio(RecentAudio& recent, std::span<const float> samples);
// The spectrum of `recent` around t.markHz and t.spaceHz into t's spectrum fields.
void measureSpectrum(const RecentAudio& recent, double sampleRate, LineTuning& t);
