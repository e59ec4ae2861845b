// The seam below COM1's UART model: the framing of the line as the UART and the line behind
// it both see it (a rate given as a divisor of 115200, word length, parity, stop bits; how
// the line made the rate), and the line backend, the operations that carry the bits. The
// UART model never knows which backend runs. Includes nothing of the project but the base.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

#include "base/failure.h"

enum class Parity { None, Even, Odd, Mark, Space };

struct SerialSetting {
    int divisor = 12;  // the line runs at 115200 / divisor baud
    int dataBits = 8;  // 5 to 8
    Parity parity = Parity::None;
    int stopBits = 1;  // 1 or 2; 2 with 5 data bits is 1.5 on the wire
    friend bool operator==(const SerialSetting&, const SerialSetting&) = default;
};

// How the rate of the last apply was made. NoRate: the line has no rate of its own (a
// pseudo-terminal standing in for a port), so none can be wrong.
enum class RateMethod { Standard, CustomDivisor, NearestWhole, NoRate };

// What a line made of tones hears, for the operator's tuning: where the tones stand and how
// strong each is.
struct LineTuning {
    double markHz = 0, spaceHz = 0;  // as set, with the offset the AFC found added
    double offsetHz = 0;             // the AFC's offset from the set tones
    bool afc = false;
    double markLevel = 0, spaceLevel = 0;  // 0 to 1, full scale
    bool signal = false;                   // the squelch is open
};

// A character as the line received it: its data bits, and what was wrong with its framing
// (the stop element was space; or the line was space for longer than a character, a break,
// whose byte is 0). Parity is never checked.
struct LineCharacter {
    std::uint8_t byte = 0;
    bool framingError = false;
    bool isBreak = false;
    friend bool operator==(const LineCharacter&, const LineCharacter&) = default;
};

// What carries COM1's bits, below the UART model: a record of operations over the
// backend's own record `self` (none: no line behind the UART). Nothing waits but `drain`.
// Failures are the system's error numbers or the named codes of base/failure.h.
struct LineBackend {
    void* self = nullptr;
    Failure (*open)(void* self, const std::string& device) = nullptr;
    void (*close)(void* self) = nullptr;
    int (*watchFd)(const void* self) = nullptr;  // for the event wait; -1 while not open
    Failure (*apply)(void* self, const SerialSetting& setting, RateMethod& method) = nullptr;
    void (*setDtr)(void* self, bool on) = nullptr;
    void (*setRts)(void* self, bool on) = nullptr;
    // The characters received, up to `size`; fewer only when no more are ready (`got` 0:
    // none is).
    Failure (*read)(void* self, LineCharacter* characters, std::size_t size, std::size_t& got) = nullptr;
    int (*waiting)(void* self) = nullptr;          // received, not yet read: more than 0 when any; 0 when unknown
    long (*unmarkedErrors)(void* self) = nullptr;  // errors the characters do not show, counted so far
    // What the line takes now; `taken` 0 when it takes nothing.
    Failure (*write)(void* self, const std::uint8_t* bytes, std::size_t size, std::size_t& taken) = nullptr;
    Failure (*queued)(void* self, int& queued) = nullptr;  // written, not yet sent
    Failure (*drain)(void* self) = nullptr;                // until the transmitter is empty
    void (*flushInput)(void* self) = nullptr;
    void (*flushOutput)(void* self) = nullptr;
    // A line of tones only (nullptr otherwise): what it hears, false while it hears nothing
    // yet; the audio band around its tones, measured when asked: up to `capacity` levels in dB
    // below full scale (0 loudest) into `db`, evenly spaced from `lowHz` to `highHz`, answering
    // how many (0: none yet); and moving its tones by `hz` (the operator's fine tuning).
    bool (*tuning)(const void* self, LineTuning& out) = nullptr;
    int (*spectrum)(const void* self, float* db, int capacity, double& lowHz, double& highHz) = nullptr;
    void (*retune)(void* self, double hz) = nullptr;
    // ... and its mark and space the other way round or not, its AFC on or off (Alt-R, Alt-A).
    void (*setTones)(void* self, bool reverse, bool afc) = nullptr;
    // A line that keys a transmitter (nullptr otherwise): what it has to tell the operator,
    // once (the time-out dropped PTT; PTT failed); `stop` when transmit mode is to be left as
    // by the emergency stop, nothing being keyed any more. False with nothing to tell.
    bool (*notice)(void* self, std::string& text, bool& stop) = nullptr;
    // ... how long it has been keyed, in whole seconds, and its time-out (0: none); false
    // while it is not keyed.
    bool (*keyedTime)(const void* self, int& seconds, int& timeoutSeconds) = nullptr;
    // ... the radio's dial and where the mark tone stands on the air, in Hz, when the line
    // talks to the radio and has read them; false otherwise.
    bool (*radio)(const void* self, double& dialHz, double& signalHz) = nullptr;
    // A line that keys a transmitter through a descriptor of its own (a rig daemon's socket;
    // nullptr otherwise): the descriptor for the event wait and its poll events, -1 while none
    // is awaited, with the milliseconds until it is due even so (-1: never); and what is done
    // when it is ready or due.
    int (*keyingWatchFd)(const void* self, short& events, int& dueMs) = nullptr;
    void (*keyingReady)(void* self) = nullptr;
    // The operator's words for a failure of the line, where failureText would mislead (an
    // errno that means the port is held, a code of the line's own); nullptr for failureText.
    const char* (*openFailureText)(const void* self, Failure err) = nullptr;
};

// A backend's entry made of its own operation: lineEntry<serialOpen> is an entry that calls
// serialOpen on the record `self` points to, with the entry's other arguments. An operation
// that takes its record const makes an entry that takes `const void* self`.
template <auto operation>
struct LineEntry;
template <class Line, class Result, class... Args, Result (*operation)(Line&, Args...)>
struct LineEntry<operation> {
    using Self = std::conditional_t<std::is_const_v<Line>, const void*, void*>;
    static Result call(Self self, Args... args) { return operation(*static_cast<Line*>(self), args...); }
};
template <auto operation>
inline constexpr auto lineEntry = &LineEntry<operation>::call;
