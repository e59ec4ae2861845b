// The line behind COM1 made of tones: a software terminal unit. The UART's characters go out
// as AFSK, framed as on the wire, and the tones heard come back as characters with their
// framing-error and break flags, so the UART model above cannot tell it from a serial port.
// Two devices: "audio:PCM", a sound card (host/audiodevice.h), and "wav:IN.wav[,OUT.wav]",
// files in real time (IN heard at its own pace from the line's first use, then silence; what
// is keyed written to OUT).
// The tones sent stand where the AFC found the station at the keying (--tx-follows), else
// where they are set. Push-to-talk follows RTS, and drops by itself after the transmit
// time-out, or when the playback has taken no audio for a second while keyed; a rig daemon's
// answers are read when its socket, watched apart from the timer, is ready.
//
// Nothing here waits but drain. Every operation pumps the audio: what the capture has is
// demodulated, and the playback is kept a little ahead with the modulator's tones (idle
// mark while keyed with nothing to send). The watched descriptor is a timer ticking while
// the line is open (every 20 ms while the playback runs, every 50 ms, the capture's period,
// while it does not), so the event wait pumps the audio even when no character arrives.
//
// This file holds the line's record and the operations of its backend; its parts are the
// pump and the devices behind it (tu/audiopump.h), the files standing in for a card
// (tu/wavcard.h) and the guard on a keyed transmitter (tu/transmitwatch.h); the band scope's
// spectrum is the demodulator's own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "base/failure.h"
#include "base/line.h"
#include "host/audiodevice.h"
#include "host/ptt.h"
#include "host/system.h"
#include "tu/afsk.h"
#include "tu/toneoptions.h"
#include "tu/transmitwatch.h"
#include "tu/wavcard.h"

// A wav: or audio: device that cannot be used, or that failed (the card gone, PTT refused);
// the reason is in audioLineOpenFailureText's words.
inline constexpr Failure audioLineUnusable = -30;
// Characters the line takes ahead of the tones handed to the device: one being handed, one
// waiting, as a UART's shift and holding registers.
inline constexpr int audioSendLimit = 2;
inline constexpr int audioPumpMs = 20;          // the timer's tick while the playback runs
inline constexpr int audioListenMs = 50;        // ... while it does not: the capture's period

struct AudioLine {
    AudioLineOptions options;  // set before open
    // The clock and the pause of drain's wait; tests give their own.
    long long (*nowMs)() = monotonicMs;
    void (*pause)(int ms) = sleepMs;

    bool isOpen = false;
    bool onFiles = false;
    double sampleRate = 0;
    int timerFd = -1;
    int tickMs = 0;  // the timer's period now
    AudioDevice card;
    WavCard files;
    PttControl ptt;
    Failure failure = 0;        // the device or PTT failed: every later operation answers it
    std::string failureWords;   // why the line answers audioLineUnusable, in the operator's words

    SerialSetting setting;
    double tunedHz = 0;  // the operator's moves of the tones
    AfskModulator modulator;
    AfskDemodulator demodulator;
    SerialSetting demodulatorSetting;  // what the demodulator was made for
    bool listening = false;            // ... once audio has been heard since the open

    // --- sending ---------------------------------------------------------------------------
    bool rts = false;
    TransmitWatch watch;
    bool pttDropped = false;      // by the line itself (time-out, stalled playback) until RTS next drops
    // ... and what to say of it once the unkey is answered: done, or failed (before the reason).
    std::string droppedWords, droppingWords;
    std::string notice;           // for the operator, not yet taken: the time-out, a stall, a PTT that failed
    bool noticeStops = false;     // ... and transmit mode is to be left, nothing being keyed
    bool playing = false;
    std::deque<std::uint16_t> toSend;         // characters (their elements' bits) not yet modulated
    std::vector<float> unplayed;              // modulated, not yet taken by the playback
    std::deque<std::int64_t> characterEnds;   // where each modulated character ends, in samples handed
    std::int64_t handed = 0;                  // samples handed to the playback since it started

    // --- receiving -------------------------------------------------------------------------
    std::vector<float> captured;
    std::vector<AfskCharacter> heard;
    std::deque<LineCharacter> received;
    long overruns = 0;                  // characters lost because nobody read them
    bool heardAny = false;
};


// The line over `line`, which it keeps pointing to.
LineBackend audioLineBackend(AudioLine& line);

// The same operations, for tests and for the backend.
Failure audioLineOpen(AudioLine& line, const std::string& device);
void audioLineClose(AudioLine& line);
Failure audioLineApply(AudioLine& line, const SerialSetting& setting, RateMethod& method);
void audioLineSetRts(AudioLine& line, bool on);
Failure audioLineRead(AudioLine& line, LineCharacter* characters, std::size_t size, std::size_t& got);
Failure audioLineWrite(AudioLine& line, const std::uint8_t* bytes, std::size_t size, std::size_t& taken);
Failure audioLineQueued(AudioLine& line, int& queued);
Failure audioLineDrain(AudioLine& line);
void audioLineFlushInput(AudioLine& line);
void audioLineFlushOutput(AudioLine& line);
bool audioLineTuning(const AudioLine& line, LineTuning& out);
// The band scope's levels, the demodulator's own spectrum of the last quarter second around
// the tones as heard: as the backend's spectrum.
int audioLineSpectrum(const AudioLine& line, float* db, int capacity, double& lowHz, double& highHz);
void audioLineRetune(AudioLine& line, double hz);
// The tones the other way round or not, the AFC on or off: the demodulator starts again with
// them (where the AFC had found the signal, when it stays on and the tones stay as they were).
void audioLineSetTones(AudioLine& line, bool reverse, bool afc);
// While keyed: the whole seconds keyed so far, and the time-out (0: none).
bool audioLineKeyedTime(const AudioLine& line, int& seconds, int& timeoutSeconds);
// The radio's dial, when PTT talks to it and has read it, and the mark tone on the air.
bool audioLineRadio(const AudioLine& line, double& dialHz, double& signalHz);
// What the line has to tell the operator, once; `stop` when transmit mode is to be left.
bool audioLineNotice(AudioLine& line, std::string& text, bool& stop);
// The words for a failure (the line's own, for audioLineUnusable; nullptr for others).
const char* audioLineOpenFailureText(const AudioLine& line, Failure err);
