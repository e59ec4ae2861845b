// A sound card through ALSA (and through its plugins PipeWire and PulseAudio), its library
// loaded when a card is first opened or listed: capture and playback of one channel of float
// samples, both without waiting, for the event wait's line of tones. Playback runs only while keyed; capture runs from open to close.
// Both directions are paced by the monotonic clock too, so a device that has no clock of its
// own ("null" makes and takes samples as fast as they are asked for) runs at real time; a
// card's own clock is never held back by it (the clock's pace has a margin above any card's).
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "base/failure.h"
#include "host/system.h"

struct AudioDevice {
    std::string name;          // the PCM, as `aplay -L` lists it
    int rate = 0;              // as the card granted it, for both directions
    void* capture = nullptr;   // the library's handles
    void* playback = nullptr;
    bool playing = false;
    long overruns = 0;         // capture lost to a late reader, recovered
    long underruns = 0;        // playback that ran dry while keyed, recovered
    // What the card granted each direction: a card without mono or float is converted here.
    int captureChannels = 1, playbackChannels = 1;
    bool captureFloat = true, playbackFloat = true;
    int playbackBuffer = 0;  // samples
    int captureBuffer = 0;
    // The pacing: what the clock allows the capture to deliver now, and what the playback
    // can have played of what it took, by the clock.
    long long (*nowMs)() = monotonicMs;
    double captureAllowed = 0, playbackHeld = 0;
    long long captureAtMs = 0, playbackAtMs = 0;
    std::vector<float> floats;           // conversion space, kept between calls
    std::vector<short> shorts;
};

// The failures ALSA has no errno for.
inline constexpr Failure audioRateRefused = -40;     // nothing near the asked rate
inline constexpr Failure audioRatesDiffer = -41;     // capture and playback at different rates
inline constexpr Failure audioFormatRefused = -42;   // neither float nor 16-bit samples

// Opens `pcm` for capture and playback at `rate` or the nearest the card offers, one
// channel, non-blocking. Fails with a named code, the library's error, or
// failureNoSoundLibrary when the library cannot be loaded; audioFailureText says it.
Failure audioOpen(AudioDevice& audio, const std::string& pcm, int rate);
void audioClose(AudioDevice& audio);  // safe on a device never opened
std::string audioFailureText(Failure err);

// Appends the captured samples ready now (full scale 1), no more than real time has brought
// since the last read (a buffer's worth at most); never waits.
Failure audioRead(AudioDevice& audio, std::vector<float>& out);

// Playback: started when keyed, stopped (what is queued dropped) when not.
Failure audioStartPlayback(AudioDevice& audio);
void audioStopPlayback(AudioDevice& audio);
// Samples the playback buffer takes now without waiting, and samples queued not yet heard
// (by the clock, at least what was written less what real time can have played).
int audioPlaybackRoom(AudioDevice& audio);
int audioPlaybackQueued(AudioDevice& audio);
// Samples queued not yet heard as the device alone says (no pacing by the clock); 0 unknown.
int audioPlaybackDelay(AudioDevice& audio);
// Writes what fits of `samples`; `taken` how many.
Failure audioWrite(AudioDevice& audio, std::span<const float> samples, std::size_t& taken);

// The devices an operator can choose, as --list-audio shows them (none, without failing,
// when the library finds no card); fails as audioOpen when the library cannot be loaded.
struct AudioDeviceName {
    std::string name;         // for audio:NAME
    std::string description;  // the card's own words
    bool capture = false, playback = false;
};
Failure listAudioDevices(std::vector<AudioDeviceName>& names);
