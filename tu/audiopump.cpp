#include "tu/audiopump.h"

#include <algorithm>
#include <utility>
#include <cmath>
#include <sys/timerfd.h>
#include <unistd.h>

namespace {

constexpr int uartBaudBase = 115200;
constexpr int idleChunkMs = 10;      // idle mark made at a time while keyed with nothing to send
constexpr std::size_t receivedLimit = 65536;

std::int64_t samplesIn(const AudioLine& a, long long ms) {
    return static_cast<std::int64_t>(static_cast<double>(ms) * a.sampleRate / 1000);
}

int parityBit(const SerialSetting& s, std::uint16_t data) {
    switch (s.parity) {
        case Parity::None: return -1;
        case Parity::Even: return __builtin_popcount(data) & 1;
        case Parity::Odd: return (__builtin_popcount(data) & 1) ^ 1;
        case Parity::Mark: return 1;
        case Parity::Space: return 0;
    }
    return -1;
}

AfskParams paramsFor(const AudioLine& a, const SerialSetting& s) {
    const ToneOptions& t = a.options.tones;
    return AfskParams{.sampleRate = a.sampleRate,
                      .baud = baudOf(s),
                      .mark = t.mark + a.tunedHz,
                      .shift = t.shift,
                      .reverse = t.reverse,
                      .dataElements = s.dataBits + (s.parity == Parity::None ? 0 : 1),
                      .stopElements = stopElementsOf(s),
                      .level = std::pow(10.0, a.options.txLevelDb / 20),
                      .afc = a.options.afc};
}

// The line fails for good, in the words of the part that failed.
void failCard(AudioLine& a, Failure err) {
    if (a.failure == 0) a.failure = refuse(a, audioFailureText(err));
}

// The demodulator is made for a setting when audio is heard with it, so the settings an open
// passes through (the start-up framing, then the program's own divisor) cost nothing; and
// it starts where the AFC had found the signal.
void listenWithSetting(AudioLine& a) {
    if (a.listening && a.demodulatorSetting == a.setting) return;
    listenAnew(a, a.listening ? demodulatorTuning(a.demodulator).offsetHz : 0);
    a.demodulatorSetting = a.setting;
    a.listening = true;
}

// --- the two devices --------------------------------------------------------------------

Failure startPlayback(AudioLine& a) {
    if (!a.onFiles) return audioStartPlayback(a.card);
    wavCardStartPlayback(a.files, a.nowMs());
    return 0;
}

void stopPlayback(AudioLine& a) {
    if (!a.playing) return;
    a.playing = false;
    if (a.onFiles)
        wavCardStopPlayback(a.files, a.nowMs());
    else
        audioStopPlayback(a.card);
}

int playbackQueued(AudioLine& a) {
    if (!a.playing) return 0;
    return a.onFiles ? wavCardPlaybackQueued(a.files, a.nowMs()) : audioPlaybackQueued(a.card);
}

Failure playbackWrite(AudioLine& a, std::span<const float> samples, std::size_t& taken) {
    if (!a.onFiles) return audioWrite(a.card, samples, taken);
    taken = wavCardWrite(a.files, samples, a.nowMs());
    return 0;
}

Failure captureRead(AudioLine& a, std::vector<float>& out) {
    if (!a.onFiles) return audioRead(a.card, out);
    wavCardCapture(a.files, a.nowMs(), out);
    return 0;
}

// OUT that could not be written fails the line, as a card that went away does.
void checkFiles(AudioLine& a) {
    if (a.onFiles && !a.files.failure.empty() && a.failure == 0) a.failure = refuse(a, a.files.failure);
}

// --- hearing ------------------------------------------------------------------------------

// The character with its flags, its byte masked to the data bits (a break's is 0). Parity is
// never checked, as the serial line checks none. Nobody reading for long: the character is
// lost and counted, as a UART's overrun.
void takeCharacter(AudioLine& a, const AfskCharacter& c) {
    if (a.received.size() >= receivedLimit) {
        ++a.overruns;
        return;
    }
    const auto mask = static_cast<std::uint16_t>((1u << a.setting.dataBits) - 1);
    a.received.push_back({.byte = static_cast<std::uint8_t>(c.isBreak ? 0 : c.bits & mask),
                          .framingError = c.framingError,
                          .isBreak = c.isBreak});
}

Failure hear(AudioLine& a) {
    a.captured.clear();
    if (const Failure err = captureRead(a, a.captured); err != 0) return err;
    if (a.captured.empty()) return 0;
    a.heardAny = true;
    a.heard.clear();
    listenWithSetting(a);
    demodulate(a.demodulator, a.captured, a.heard);
    for (const AfskCharacter& c : a.heard) takeCharacter(a, c);
    return 0;
}

// --- sending ------------------------------------------------------------------------------

// The line unkeys the transmitter itself and says why once the unkey is answered (`done`; or,
// when it fails, `failing` and the reason); transmit mode is left as by the emergency stop.
void dropPtt(AudioLine& a, const std::string& done, const std::string& failing) {
    a.pttDropped = true;
    a.droppedWords = done;
    a.droppingWords = failing;
    if (const Failure err = pttSet(a.ptt, false); err != 0) failPtt(a, err, false);
    dropTransmission(a);
}

void checkTimeOut(AudioLine& a) {
    const int seconds = a.options.txTimeoutSeconds;
    if (keyed(a) && transmitTimedOut(a.watch, seconds, a.nowMs()))
        dropPtt(a, "Transmit time-out: PTT dropped after " + std::to_string(seconds) + " s",
                "Transmit time-out after " + std::to_string(seconds) + " s: ");
}

void checkStall(AudioLine& a) {
    if (!keyed(a) || !a.playing) return;
    const std::int64_t held = a.onFiles ? wavCardPlaybackQueued(a.files, a.nowMs()) : audioPlaybackDelay(a.card);
    if (playbackStalled(a.watch, a.handed, held, !a.unplayed.empty(), a.nowMs()))
        dropPtt(a, "The sound card has taken no audio for " + std::to_string(playbackStallMs / 1000) + " s: PTT dropped",
                "The sound card has taken no audio for " + std::to_string(playbackStallMs / 1000) + " s: ");
}

std::int64_t playedSamples(AudioLine& a) { return a.handed - playbackQueued(a); }

// Characters handed on whose last sample has been played are sent.
void forgetSent(AudioLine& a) {
    if (a.characterEnds.empty()) return;
    const std::int64_t played = playedSamples(a);
    while (!a.characterEnds.empty() && a.characterEnds.front() <= played) a.characterEnds.pop_front();
}

void modulateMore(AudioLine& a) {
    if (!a.toSend.empty()) {
        modulateCharacter(a.modulator, a.toSend.front(), a.unplayed);
        a.toSend.pop_front();
        a.characterEnds.push_back(a.handed + static_cast<std::int64_t>(a.unplayed.size()));
    } else {
        modulateIdle(a.modulator, idleChunkMs / 1000.0, a.unplayed);
    }
}

Failure play(AudioLine& a) {
    const bool wanted = keyed(a) || !a.toSend.empty() || !a.unplayed.empty() || !a.characterEnds.empty();
    if (!wanted) {
        stopPlayback(a);
        return 0;
    }
    if (!a.playing) {
        if (const Failure err = startPlayback(a); err != 0) return err;
        a.playing = true;
        a.handed = 0;
        watchPlayback(a.watch, a.onFiles ? wavCardCapacity(a.files) : a.card.playbackBuffer, a.nowMs());
    }
    const std::int64_t lead = samplesIn(a, playbackLeadMs);
    while (static_cast<std::int64_t>(playbackQueued(a) + a.unplayed.size()) < lead &&
           (keyed(a) || !a.toSend.empty()))
        modulateMore(a);
    if (!a.unplayed.empty()) {
        std::size_t taken = 0;
        if (const Failure err = playbackWrite(a, a.unplayed, taken); err != 0) return err;
        a.unplayed.erase(a.unplayed.begin(), a.unplayed.begin() + static_cast<std::ptrdiff_t>(taken));
        a.handed += static_cast<std::int64_t>(taken);
    }
    forgetSent(a);
    return 0;
}

void takeTicks(AudioLine& a) {
    std::uint64_t ticks = 0;
    if (a.timerFd >= 0 && ::read(a.timerFd, &ticks, sizeof ticks) < 0) ticks = 0;  // none due: EAGAIN
}

// Quick while the playback must be kept fed; at the capture's pace while only listening.
void setTick(AudioLine& a) {
    const int ms = a.playing ? audioPumpMs : audioListenMs;
    if (a.timerFd < 0 || ms == a.tickMs) return;
    const itimerspec tick{{0, ms * 1'000'000L}, {0, ms * 1'000'000L}};
    if (timerfd_settime(a.timerFd, 0, &tick, nullptr) == 0) a.tickMs = ms;
}

}  // namespace

Failure refuse(AudioLine& a, std::string words) {
    a.failureWords = std::move(words);
    return audioLineUnusable;
}

// The operator is told, once; the line goes on (receiving needs no PTT, and the next keying
// tries again). A transmitter that could not be keyed leaves transmit mode, as nothing of it
// would go on the air.
void tell(AudioLine& a, const std::string& text, bool stops) {
    a.notice += (a.notice.empty() ? "" : "; ") + text;
    a.noticeStops = a.noticeStops || stops;
}

void failPtt(AudioLine& a, Failure err, bool keying) {
    // The line's own unkey is told as what came of it, in one notice.
    const bool dropping = !keying && !a.droppedWords.empty();
    const std::string during = dropping ? std::exchange(a.droppingWords, {}) : "";
    if (dropping) a.droppedWords.clear();
    tell(a, during + pttFailureText(a.ptt, err) + (keying ? "" : " (the transmitter may still be keyed)"), keying || dropping);
}

void servicePtt(AudioLine& a) {
    pttService(a.ptt);
    Failure err = 0;
    bool keying = false;
    if (pttTakeFailure(a.ptt, err, keying)) failPtt(a, err, keying);
    if (!a.droppedWords.empty() && pttSettled(a.ptt) && !a.ptt.on) {
        a.droppingWords.clear();
        tell(a, std::exchange(a.droppedWords, {}), true);
    }
}

double baudOf(const SerialSetting& s) { return static_cast<double>(uartBaudBase) / s.divisor; }

double stopElementsOf(const SerialSetting& s) {
    if (s.stopBits != 2) return 1;
    return s.dataBits == 5 ? 1.5 : 2;
}

std::uint16_t elementsOf(const SerialSetting& s, std::uint8_t byte) {
    const auto mask = static_cast<std::uint16_t>((1u << s.dataBits) - 1);
    auto bits = static_cast<std::uint16_t>(byte & mask);
    if (const int parity = parityBit(s, bits); parity >= 0) bits = static_cast<std::uint16_t>(bits | parity << s.dataBits);
    return bits;
}

void listenAnew(AudioLine& a, double offsetHz) {
    a.demodulator = createDemodulator(paramsFor(a, a.setting));
    startDemodulatorAt(a.demodulator, offsetHz);
}

void build(AudioLine& a, const SerialSetting& s) {
    a.setting = s;
    a.modulator = createModulator(paramsFor(a, s));
}

bool keyed(const AudioLine& a) { return a.rts && !a.pttDropped; }

void setTransmitTones(AudioLine& a) {
    const bool follow = a.options.afc && a.options.txFollows && a.listening;
    a.modulator.params.mark = a.options.tones.mark + a.tunedHz + (follow ? demodulatorTuning(a.demodulator).offsetHz : 0);
}

Failure pump(AudioLine& a) {
    if (!a.isOpen) return EBADF;
    if (a.failure != 0) return a.failure;
    takeTicks(a);
    if (const Failure err = hear(a); err != 0) failCard(a, err);
    checkTimeOut(a);
    servicePtt(a);
    if (a.failure == 0)
        if (const Failure err = play(a); err != 0) failCard(a, err);
    checkStall(a);
    checkFiles(a);
    setTick(a);
    return a.failure;
}

void dropTransmission(AudioLine& a) {
    a.toSend.clear();
    a.unplayed.clear();
    a.characterEnds.clear();
    stopPlayback(a);
}

int unsentCharacters(AudioLine& a) {
    forgetSent(a);
    const auto handed = std::count_if(a.characterEnds.begin(), a.characterEnds.end(),
                                      [&](std::int64_t end) { return end > a.handed; });
    return static_cast<int>(a.toSend.size()) + static_cast<int>(handed);
}

int unplayedCharacters(AudioLine& a) {
    forgetSent(a);
    return static_cast<int>(a.toSend.size() + a.characterEnds.size());
}
