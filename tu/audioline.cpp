#include "tu/audioline.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <utility>
#include <numbers>
#include <sys/timerfd.h>
#include <unistd.h>

namespace {

constexpr int uartBaudBase = 115200;
constexpr int playbackLeadMs = 100;       // tones queued ahead at the card: the timer's jitter and more
constexpr int idleChunkMs = 10;           // idle mark made at a time while keyed with nothing to send
constexpr int fileQueueMs = 500;          // the playback buffer of the files' stand-in card
constexpr int catchUpMs = 1000;           // at most this much of IN is heard at once after a gap
constexpr std::size_t receivedLimit = 65536;
constexpr int drainMarginMs = 1000;
constexpr double spectrumSeconds = 0.25;
constexpr int spectrumRefreshMs = 250;
constexpr double spectrumMarginHz = 400;

// The words of the last failure answered as audioLineUnusable: the backend's text function
// is given only the code, and one line of tones runs at a time.
std::string lastFailureWords;

Failure refuse(std::string text) {
    lastFailureWords = std::move(text);
    return audioLineUnusable;
}

// The line fails for good, in the words of the part that failed.
void failCard(AudioLine& a, Failure err) {
    if (a.failure == 0) a.failure = refuse(audioFailureText(err));
}

// The operator is told, once; the line goes on (receiving needs no PTT, and the next keying
// tries again). A transmitter that could not be keyed leaves transmit mode, as nothing of it
// would go on the air.
void tell(AudioLine& a, const std::string& text, bool stops) {
    a.notice += (a.notice.empty() ? "" : "; ") + text;
    a.noticeStops = a.noticeStops || stops;
}
void failPtt(AudioLine& a, Failure err, bool keying) {
    tell(a, pttFailureText(a.ptt, err) + (keying ? "" : " (the transmitter may still be keyed)"), keying);
}

std::int64_t samplesIn(const AudioLine& a, long long ms) {
    return static_cast<std::int64_t>(static_cast<double>(ms) * a.sampleRate / 1000);
}

double baudOf(const SerialSetting& s) { return static_cast<double>(uartBaudBase) / s.divisor; }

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

double stopElementsOf(const SerialSetting& s) {
    if (s.stopBits != 2) return 1;
    return s.dataBits == 5 ? 1.5 : 2;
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

void build(AudioLine& a, const SerialSetting& s) {
    a.setting = s;
    a.modulator = createModulator(paramsFor(a, s));
}

// The demodulator is made for a setting when audio is heard with it, so the settings an open
// passes through (the start-up framing, then the program's own divisor) cost nothing; and
// it starts where the AFC had found the signal.
void listenWithSetting(AudioLine& a) {
    if (a.listening && a.demodulatorSetting == a.setting) return;
    const double offset = a.listening ? demodulatorTuning(a.demodulator).offsetHz : 0;
    a.demodulator = createDemodulator(paramsFor(a, a.setting));
    startDemodulatorAt(a.demodulator, offset);
    a.demodulatorSetting = a.setting;
    a.listening = true;
}

bool keyed(const AudioLine& a) { return a.rts && !a.timeOutDropped; }

// --- the two devices --------------------------------------------------------------------

void filesAdvance(AudioLine& a) {
    AudioFiles& f = a.files;
    const std::int64_t due = samplesIn(a, a.nowMs() - f.playStartMs);
    const std::int64_t owed = due - f.played;
    if (owed <= 0) return;
    const auto n = static_cast<std::size_t>(std::min<std::int64_t>(owed, static_cast<std::int64_t>(f.playback.size())));
    if (f.writesOut && n > 0)
        if (const std::string reason = writeRecordingPiece(f.out, std::span(f.playback).first(n)); !reason.empty())
            if (a.failure == 0) a.failure = refuse("the transmitted audio cannot be written: " + reason);
    f.playback.erase(f.playback.begin(), f.playback.begin() + static_cast<std::ptrdiff_t>(n));
    // Ran dry: the silence of the gap is not the transmitter's, and is not recorded.
    f.played = f.playback.empty() ? due : f.played + static_cast<std::int64_t>(n);
}

Failure startPlayback(AudioLine& a) {
    if (a.onFiles) {
        a.files.playback.clear();
        a.files.playStartMs = a.nowMs();
        a.files.played = 0;
        return 0;
    }
    return audioStartPlayback(a.card);
}

void stopPlayback(AudioLine& a) {
    if (!a.playing) return;
    a.playing = false;
    if (a.onFiles) {
        filesAdvance(a);
        a.files.playback.clear();
    } else {
        audioStopPlayback(a.card);
    }
}

int playbackQueued(AudioLine& a) {
    if (!a.playing) return 0;
    if (!a.onFiles) return audioPlaybackQueued(a.card);
    filesAdvance(a);
    return static_cast<int>(a.files.playback.size());
}

int playbackRoom(AudioLine& a) {
    if (!a.onFiles) return audioPlaybackRoom(a.card);
    return std::max(0, static_cast<int>(samplesIn(a, fileQueueMs)) - static_cast<int>(a.files.playback.size()));
}

Failure playbackWrite(AudioLine& a, std::span<const float> samples, std::size_t& taken) {
    if (!a.onFiles) return audioWrite(a.card, samples, taken);
    taken = std::min(samples.size(), static_cast<std::size_t>(playbackRoom(a)));
    a.files.playback.insert(a.files.playback.end(), samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(taken));
    return 0;
}

Failure captureRead(AudioLine& a, std::vector<float>& out) {
    if (!a.onFiles) return audioRead(a.card, out);
    AudioFiles& f = a.files;
    if (!f.inStarted) return 0;
    std::int64_t due = samplesIn(a, a.nowMs() - f.inStartMs) - f.inTaken;
    if (due <= 0) return 0;
    // After a long gap (the line closed, nobody pumping) only the latest second is heard.
    const std::int64_t skipped = std::max<std::int64_t>(0, due - samplesIn(a, catchUpMs));
    std::vector<float> dropped;
    for (std::int64_t left = skipped; left > 0 && !f.in.atEnd; left -= 65536) {
        dropped.clear();
        readRecordingPiece(f.in, static_cast<std::size_t>(std::min<std::int64_t>(left, 65536)), dropped);
    }
    f.inTaken += due;
    due -= skipped;
    const std::size_t before = out.size();
    if (!f.in.atEnd) readRecordingPiece(f.in, static_cast<std::size_t>(due), out);
    out.resize(before + static_cast<std::size_t>(due), 0.0f);  // after IN's end, silence
    return 0;
}

// --- pumping ------------------------------------------------------------------------------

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

void keepRecent(AudioLine& a, std::span<const float> samples) {
    if (a.recent.empty()) return;
    if (samples.size() > a.recent.size()) samples = samples.last(a.recent.size());
    for (const float x : samples) {
        a.recent[a.recentPos] = x;
        if (++a.recentPos == a.recent.size()) a.recentPos = 0;
    }
}

Failure hear(AudioLine& a) {
    a.captured.clear();
    if (const Failure err = captureRead(a, a.captured); err != 0) return err;
    if (a.captured.empty()) return 0;
    a.heardAny = true;
    keepRecent(a, a.captured);
    a.heard.clear();
    listenWithSetting(a);
    demodulate(a.demodulator, a.captured, a.heard);
    for (const AfskCharacter& c : a.heard) takeCharacter(a, c);
    return 0;
}

void dropTransmission(AudioLine& a) {
    a.toSend.clear();
    a.unplayed.clear();
    a.characterEnds.clear();
    stopPlayback(a);
}

void checkTimeOut(AudioLine& a) {
    const int seconds = a.options.txTimeoutSeconds;
    if (!keyed(a) || seconds <= 0 || a.nowMs() - a.keyedAtMs < seconds * 1000LL) return;
    a.timeOutDropped = true;
    tell(a, "Transmit time-out: PTT dropped after " + std::to_string(seconds) + " s", true);
    if (const Failure err = pttSet(a.ptt, false); err != 0) failPtt(a, err, false);
    dropTransmission(a);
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

Failure pump(AudioLine& a) {
    if (!a.isOpen) return EBADF;
    if (a.failure != 0) return a.failure;
    takeTicks(a);
    if (const Failure err = hear(a); err != 0) failCard(a, err);
    checkTimeOut(a);
    if (a.failure == 0)
        if (const Failure err = play(a); err != 0) failCard(a, err);
    return a.failure;
}

int queuedCharacters(AudioLine& a) {
    forgetSent(a);
    return static_cast<int>(a.toSend.size() + a.characterEnds.size());
}

// --- the spectrum -------------------------------------------------------------------------

// A Goertzel bank over the last quarter second, Hann-windowed, on samples averaged in
// groups small enough to keep the band below their half rate: cheap enough to run a few
// times a second.
void measureSpectrum(const AudioLine& a, LineTuning& t) {
    const double low = std::max(0.0, std::min(t.markHz, t.spaceHz) - spectrumMarginHz);
    const double high = std::min(a.sampleRate / 2 - 1, std::max(t.markHz, t.spaceHz) + spectrumMarginHz);
    const int bins = std::clamp(static_cast<int>(std::lround((high - low) / 10)) + 1, 16, 128);
    const int group = std::max(1, static_cast<int>(a.sampleRate / (4 * high)));
    const double rate = a.sampleRate / group;
    std::vector<double> x;
    const std::size_t n = a.recent.size();
    for (std::size_t i = 0; i + static_cast<std::size_t>(group) <= n; i += static_cast<std::size_t>(group)) {
        double sum = 0;
        for (int k = 0; k < group; ++k) sum += static_cast<double>(a.recent[(a.recentPos + i + static_cast<std::size_t>(k)) % n]);
        x.push_back(sum / group);
    }
    double windowSum = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double w = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(x.size()));
        x[i] *= w;
        windowSum += w;
    }
    t.spectrumBins = bins;
    t.spectrumLowHz = low;
    t.spectrumHighHz = high;
    for (int b = 0; b < bins; ++b) {
        const double hz = low + (high - low) * b / (bins - 1);
        const double coeff = 2 * std::cos(2 * std::numbers::pi * hz / rate);
        double s1 = 0, s2 = 0;
        for (const double v : x) {
            const double s0 = v + coeff * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        const double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
        const double amplitude = windowSum > 0 ? 2 * std::sqrt(std::max(0.0, power)) / windowSum : 0;
        t.spectrumDb[static_cast<std::size_t>(b)] =
            static_cast<float>(std::max(-120.0, 20 * std::log10(std::max(amplitude, 1e-7))));
    }
}

void closeDevices(AudioLine& a) {
    if (a.timerFd >= 0) ::close(a.timerFd);
    a.timerFd = -1;
    closeRecordingReader(a.files.in);
    closeRecordingWriter(a.files.out);
    a.files.writesOut = false;
    audioClose(a.card);
    pttClose(a.ptt);
}

Failure openFiles(AudioLine& a, const std::string& names) {
    const std::size_t comma = names.find(',');
    const std::string in = names.substr(0, comma);
    const std::string out = comma == std::string::npos ? "" : names.substr(comma + 1);
    if (in.empty()) return refuse("no recording to hear: wav:IN.wav[,OUT.wav]");
    if (in == out) return refuse(out + ": the recording heard cannot also be written");
    if (const std::string reason = openRecordingReader(in, a.files.in); !reason.empty())
        return refuse(in + ": " + reason);
    a.sampleRate = a.files.in.sampleRate;
    if (!out.empty()) {
        if (const std::string reason = openRecordingWriter(out, static_cast<int>(a.sampleRate), a.files.out);
            !reason.empty()) {
            closeRecordingReader(a.files.in);
            return refuse(out + ": " + reason);
        }
        a.files.writesOut = true;
    }
    a.files.inStarted = false;
    a.files.inTaken = 0;
    return 0;
}

Failure openCard(AudioLine& a, const std::string& pcm) {
    if (pcm.empty()) return refuse("no sound card named: audio:PCM");
    if (const Failure err = audioOpen(a.card, pcm, 48000); err != 0) return refuse(audioFailureText(err));
    a.sampleRate = a.card.rate;
    return 0;
}

Failure openDevice(AudioLine& a, const std::string& device) {
    a.onFiles = device.starts_with("wav:");
    if (a.onFiles) return openFiles(a, device.substr(4));
    if (device.starts_with("audio:")) return openCard(a, device.substr(6));
    return refuse("not a line of tones: audio:PCM or wav:IN.wav[,OUT.wav]");
}

bool tonesFit(const AudioLine& a, double tunedHz) {
    const ToneOptions& t = a.options.tones;
    return t.mark + tunedHz > 0 && t.mark + tunedHz + t.shift < a.sampleRate / 2;
}

AudioLine& lineOf(void* self) { return *static_cast<AudioLine*>(self); }

}  // namespace

Failure audioLineOpen(AudioLine& a, const std::string& device) {
    if (a.isOpen) audioLineClose(a);
    PttSpec spec;
    std::string reason;
    if (!parsePttSpec(a.options.ptt, spec, reason)) return refuse("--ptt: " + reason);
    if (const Failure err = pttOpen(a.ptt, spec); err != 0) return refuse(pttFailureText(a.ptt, err));
    if (const Failure err = openDevice(a, device); err != 0) {
        pttClose(a.ptt);
        return err;
    }
    if (!tonesFit(a, a.tunedHz)) {
        closeDevices(a);
        return refuse("the tones need a sample rate above " +
                      std::to_string(static_cast<int>(2 * (a.options.tones.mark + a.options.tones.shift))) + " Hz");
    }
    a.timerFd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    const itimerspec tick{{0, audioPumpMs * 1'000'000L}, {0, audioPumpMs * 1'000'000L}};
    if (a.timerFd < 0 || timerfd_settime(a.timerFd, 0, &tick, nullptr) != 0) {
        const Failure err = errno;
        closeDevices(a);
        return err;
    }
    a.isOpen = true;
    a.failure = 0;
    a.rts = false;
    a.timeOutDropped = a.noticeStops = false;
    a.notice.clear();
    a.playing = false;
    a.toSend.clear();
    a.unplayed.clear();
    a.characterEnds.clear();
    a.received.clear();
    a.overruns = 0;
    a.heardAny = false;
    a.listening = false;
    a.recent.assign(static_cast<std::size_t>(a.sampleRate * spectrumSeconds), 0.0f);
    a.recentPos = 0;
    a.spectrumAtMs = -1'000'000;
    // Baudot at 60 wpm until the UART sets the line.
    build(a, SerialSetting{.divisor = 2534, .dataBits = 5, .parity = Parity::None, .stopBits = 2});
    return 0;
}

void audioLineClose(AudioLine& a) {
    if (!a.isOpen) return;
    dropTransmission(a);
    if (a.rts) pttSet(a.ptt, false);
    a.rts = false;
    closeDevices(a);
    a.isOpen = false;
}

Failure audioLineApply(AudioLine& a, const SerialSetting& s, RateMethod& method) {
    method = RateMethod::Standard;  // any divisor makes its rate exactly
    if (s.divisor < 1 || s.dataBits < 5 || s.dataBits > 8 || (s.stopBits != 1 && s.stopBits != 2)) return EINVAL;
    if (baudOf(s) > a.options.tones.shift) return failureTonesTooClose;
    if (!tonesFit(a, a.tunedHz)) return failureTonesTooHigh;
    if (!(s == a.setting)) build(a, s);
    return 0;
}

void audioLineSetRts(AudioLine& a, bool on) {
    if (!a.isOpen || on == a.rts) return;
    a.rts = on;
    a.timeOutDropped = false;
    if (on) a.keyedAtMs = a.nowMs();
    if (const Failure err = pttSet(a.ptt, on); err != 0) failPtt(a, err, on);
    pump(a);
}

Failure audioLineRead(AudioLine& a, LineCharacter* characters, std::size_t size, std::size_t& got) {
    got = 0;
    if (const Failure err = pump(a); err != 0) return err;
    while (got < size && !a.received.empty()) {
        characters[got++] = a.received.front();
        a.received.pop_front();
    }
    return 0;
}

Failure audioLineWrite(AudioLine& a, const std::uint8_t* bytes, std::size_t size, std::size_t& taken) {
    taken = 0;
    if (const Failure err = pump(a); err != 0) return err;
    // After the time-out nothing more goes out, until the transmitter is keyed anew.
    if (a.timeOutDropped && a.rts) {
        taken = size;
        return 0;
    }
    const auto room = static_cast<std::size_t>(std::max(0, audioSendLimit - queuedCharacters(a)));
    const SerialSetting& s = a.setting;
    const auto mask = static_cast<std::uint16_t>((1u << s.dataBits) - 1);
    for (; taken < std::min(size, room); ++taken) {
        auto bits = static_cast<std::uint16_t>(bytes[taken] & mask);
        if (const int parity = parityBit(s, bits); parity >= 0) bits = static_cast<std::uint16_t>(bits | parity << s.dataBits);
        a.toSend.push_back(bits);
    }
    return pump(a);
}

Failure audioLineQueued(AudioLine& a, int& queued) {
    queued = 0;
    if (const Failure err = pump(a); err != 0) return err;
    queued = queuedCharacters(a);
    return 0;
}

Failure audioLineDrain(AudioLine& a) {
    if (const Failure err = pump(a); err != 0) return err;
    const double characterMs = 1000.0 * (2 + a.setting.dataBits + stopElementsOf(a.setting)) / baudOf(a.setting);
    const long long deadline = a.nowMs() + playbackLeadMs + drainMarginMs +
                               static_cast<long long>(characterMs * queuedCharacters(a));
    while (queuedCharacters(a) > 0) {
        if (a.nowMs() > deadline) return ETIMEDOUT;
        a.pause(audioPumpMs);
        if (const Failure err = pump(a); err != 0) return err;
    }
    return 0;
}

void audioLineFlushInput(AudioLine& a) {
    // IN starts where a mode first opens the line, not in the menu: it is heard from its start.
    if (a.isOpen && a.onFiles && !a.files.inStarted) {
        a.files.inStarted = true;
        a.files.inStartMs = a.nowMs();
    }
    pump(a);
    a.received.clear();
}

// Silent at once: the idle mark of a line still keyed resumes at the next pump only.
void audioLineFlushOutput(AudioLine& a) {
    if (a.isOpen) dropTransmission(a);
}

bool audioLineTuning(const AudioLine& a, LineTuning& out) {
    if (!a.isOpen || !a.heardAny) return false;
    const AfskTuning heard = demodulatorTuning(a.demodulator);
    LineTuning& t = a.shown;
    t.offsetHz = heard.offsetHz;
    t.markHz = markTone(a.demodulator.params) + heard.offsetHz;
    t.spaceHz = spaceTone(a.demodulator.params) + heard.offsetHz;
    t.afc = a.options.afc;
    t.markLevel = heard.markLevel;
    t.spaceLevel = heard.spaceLevel;
    t.signal = heard.signal;
    if (const long long now = a.nowMs(); out.wantSpectrum && now - a.spectrumAtMs >= spectrumRefreshMs) {
        a.spectrumAtMs = now;
        measureSpectrum(a, t);
    }
    out = t;
    return true;
}

void audioLineRetune(AudioLine& a, double hz) {
    if (!tonesFit(a, a.tunedHz + hz)) return;
    a.tunedHz += hz;
    retuneDemodulator(a.demodulator, hz);
    a.modulator.params.mark += hz;
}

bool audioLineNotice(AudioLine& a, std::string& text, bool& stop) {
    if (a.notice.empty()) return false;
    text = std::exchange(a.notice, {});
    stop = std::exchange(a.noticeStops, false);
    return true;
}

const char* audioLineOpenFailureText(Failure err) {
    return err == audioLineUnusable ? lastFailureWords.c_str() : nullptr;
}

LineBackend audioLineBackend(AudioLine& line) {
    LineBackend b;
    b.self = &line;
    b.open = [](void* self, const std::string& device) { return audioLineOpen(lineOf(self), device); };
    b.close = [](void* self) { audioLineClose(lineOf(self)); };
    b.watchFd = [](const void* self) {
        const auto& a = *static_cast<const AudioLine*>(self);
        return a.isOpen ? a.timerFd : -1;
    };
    b.apply = [](void* self, const SerialSetting& setting, RateMethod& method) {
        return audioLineApply(lineOf(self), setting, method);
    };
    b.setDtr = [](void*, bool) {};  // a sound card has no modem line to raise
    b.setRts = [](void* self, bool on) { audioLineSetRts(lineOf(self), on); };
    b.read = [](void* self, LineCharacter* characters, std::size_t size, std::size_t& got) {
        return audioLineRead(lineOf(self), characters, size, got);
    };
    b.waiting = [](void* self) { return static_cast<int>(lineOf(self).received.size()); };
    b.unmarkedErrors = [](void* self) { return lineOf(self).overruns + lineOf(self).card.overruns; };
    b.write = [](void* self, const std::uint8_t* bytes, std::size_t size, std::size_t& taken) {
        return audioLineWrite(lineOf(self), bytes, size, taken);
    };
    b.queued = [](void* self, int& queued) { return audioLineQueued(lineOf(self), queued); };
    b.drain = [](void* self) { return audioLineDrain(lineOf(self)); };
    b.flushInput = [](void* self) { audioLineFlushInput(lineOf(self)); };
    b.flushOutput = [](void* self) { audioLineFlushOutput(lineOf(self)); };
    b.tuning = [](const void* self, LineTuning& out) { return audioLineTuning(*static_cast<const AudioLine*>(self), out); };
    b.retune = [](void* self, double hz) { audioLineRetune(lineOf(self), hz); };
    b.notice = [](void* self, std::string& text, bool& stop) { return audioLineNotice(lineOf(self), text, stop); };
    b.openFailureText = audioLineOpenFailureText;
    return b;
}
