// What the command line says of a line of tones (a software terminal unit on a sound card
// or on files) and of the file commands: plain values the terminal unit works to, read by app/.
#pragma once

#include <string>

struct ToneOptions {
    double baud = 45.45;
    double mark = 2125;
    double shift = 170;
    bool reverse = false;
    int sampleRate = 48000;  // of the file written
};

// Whether tones set at `tones` and moved by `tunedHz` fit a sample rate: both above 0 and
// below half the rate, where they would fold back onto others.
inline bool tonesFit(const ToneOptions& tones, double tunedHz, double sampleRate) {
    return tones.mark + tunedHz > 0 && tones.mark + tunedHz + tones.shift < sampleRate / 2;
}

// What --decode takes besides the tones.
struct DecodeOptions {
    ToneOptions tones;
    bool afc = true;
    int channel = 1;              // --channel: the one copied, 1 the first
    bool unshiftOnSpace = true;   // --unshift: a space or LF returns to letters, as F4's rule
};

// The line behind COM1 when the device is "audio:PCM" or "wav:IN.wav[,OUT.wav]".
struct AudioLineOptions {
    ToneOptions tones;     // mark, shift, reverse; the rate and framing come from COM1
    bool afc = true;
    double txLevelDb = -6;          // peak level of the transmitted tones, dBFS
    std::string ptt = "vox";        // --ptt: rts:DEVICE, dtr:DEVICE, cat:MODEL:DEVICE[:BAUD], rigctld[:HOST:PORT], vox
    int txTimeoutSeconds = 600;     // PTT dropped after this long keyed; 0: never
    bool txFollows = true;          // with the AFC on, the tones sent stand where the AFC found the station
};

// The device names of lines of tones.
inline bool isAudioDevice(const std::string& device) {
    return device.starts_with("audio:") || device.starts_with("wav:");
}
