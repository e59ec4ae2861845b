#include "tu/audioline.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <utility>
#include <sys/timerfd.h>
#include <unistd.h>

#include "tu/audiopump.h"

namespace {

constexpr int drainMarginMs = 1000;

void closeDevices(AudioLine& a) {
    if (a.timerFd >= 0) ::close(a.timerFd);
    a.timerFd = -1;
    wavCardClose(a.files);
    audioClose(a.card);
    // What is left to say once closed is only a transmitter perhaps still keyed.
    a.notice.clear();
    a.noticeStops = false;
    if (const Failure err = pttClose(a.ptt); err != 0)
        a.notice = "the transmitter may still be keyed: " + pttFailureText(a.ptt, err);
}

Failure openFiles(AudioLine& a, const std::string& names) {
    if (const std::string reason = wavCardOpen(a.files, names); !reason.empty()) return refuse(a, reason);
    a.sampleRate = a.files.rate;
    return 0;
}

Failure openCard(AudioLine& a, const std::string& pcm) {
    if (pcm.empty()) return refuse(a, "no sound card named: audio:PCM");
    if (const Failure err = audioOpen(a.card, pcm, 48000); err != 0) return refuse(a, audioFailureText(err));
    a.sampleRate = a.card.rate;
    return 0;
}

Failure openDevice(AudioLine& a, const std::string& device) {
    a.onFiles = device.starts_with("wav:");
    if (a.onFiles) return openFiles(a, device.substr(4));
    if (device.starts_with("audio:")) return openCard(a, device.substr(6));
    return refuse(a, "not a line of tones: audio:PCM or wav:IN.wav[,OUT.wav]");
}

bool tonesFitLine(const AudioLine& a, double tunedHz) { return tonesFit(a.options.tones, tunedHz, a.sampleRate); }

AudioLine& lineOf(void* self) { return *static_cast<AudioLine*>(self); }

}  // namespace

Failure audioLineOpen(AudioLine& a, const std::string& device) {
    if (a.isOpen) audioLineClose(a);
    PttSpec spec;
    std::string reason;
    if (!parsePttSpec(a.options.ptt, spec, reason)) return refuse(a, "--ptt: " + reason);
    a.ptt.nowMs = a.nowMs;
    if (const Failure err = pttOpen(a.ptt, spec); err != 0) return refuse(a, pttFailureText(a.ptt, err));
    if (const Failure err = openDevice(a, device); err != 0) {
        pttClose(a.ptt);
        return err;
    }
    if (!tonesFitLine(a, a.tunedHz)) {
        closeDevices(a);
        return refuse(a, "the tones need a sample rate above " +
                      std::to_string(static_cast<int>(2 * (a.options.tones.mark + a.options.tones.shift))) + " Hz");
    }
    a.timerFd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    const itimerspec tick{{0, audioListenMs * 1'000'000L}, {0, audioListenMs * 1'000'000L}};
    a.tickMs = audioListenMs;
    if (a.timerFd < 0 || timerfd_settime(a.timerFd, 0, &tick, nullptr) != 0) {
        const Failure err = errno;
        closeDevices(a);
        return err;
    }
    a.isOpen = true;
    a.failure = 0;
    a.rts = false;
    a.pttDropped = a.noticeStops = false;
    a.droppedWords.clear();
    a.droppingWords.clear();
    a.notice.clear();
    a.playing = false;
    a.toSend.clear();
    a.unplayed.clear();
    a.characterEnds.clear();
    a.received.clear();
    a.overruns = 0;
    a.heardAny = false;
    a.listening = false;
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
    if (!tonesFitLine(a, a.tunedHz)) return failureTonesTooHigh;
    if (!(s == a.setting)) build(a, s);
    return 0;
}

void audioLineSetRts(AudioLine& a, bool on) {
    if (!a.isOpen || on == a.rts) return;
    a.rts = on;
    a.pttDropped = false;
    if (on) {
        watchKeying(a.watch, a.nowMs());
        setTransmitTones(a);
        a.droppedWords.clear();
        a.droppingWords.clear();
    }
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
    if (a.pttDropped && a.rts) {
        taken = size;
        return 0;
    }
    const auto room = static_cast<std::size_t>(std::max(0, audioSendLimit - unsentCharacters(a)));
    for (; taken < std::min(size, room); ++taken) a.toSend.push_back(elementsOf(a.setting, bytes[taken]));
    return pump(a);
}

Failure audioLineQueued(AudioLine& a, int& queued) {
    queued = 0;
    if (const Failure err = pump(a); err != 0) return err;
    queued = unsentCharacters(a);
    return 0;
}

Failure audioLineDrain(AudioLine& a) {
    if (const Failure err = pump(a); err != 0) return err;
    const double characterMs = 1000.0 * (2 + a.setting.dataBits + stopElementsOf(a.setting)) / baudOf(a.setting);
    const long long deadline = a.nowMs() + playbackLeadMs + drainMarginMs +
                               static_cast<long long>(characterMs * unplayedCharacters(a));
    while (unplayedCharacters(a) > 0) {
        if (a.nowMs() > deadline) return ETIMEDOUT;
        a.pause(audioPumpMs);
        if (const Failure err = pump(a); err != 0) return err;
    }
    return 0;
}

void audioLineFlushInput(AudioLine& a) {
    // IN starts where a mode first opens the line, not in the menu: it is heard from its start.
    if (a.isOpen && a.onFiles) wavCardStartIn(a.files, a.nowMs());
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
    out.offsetHz = heard.offsetHz;
    out.markHz = markTone(a.demodulator.params) + heard.offsetHz;
    out.spaceHz = spaceTone(a.demodulator.params) + heard.offsetHz;
    out.afc = a.options.afc;
    out.markLevel = heard.markLevel;
    out.spaceLevel = heard.spaceLevel;
    out.signal = heard.signal;
    return true;
}

// Some 400 Hz either side of the tones, as far as the demodulator hears, in bins of about 10 Hz.
int audioLineSpectrum(const AudioLine& a, float* db, int capacity, double& lowHz, double& highHz) {
    LineTuning t;
    if (!audioLineTuning(a, t)) return 0;
    constexpr double marginHz = 400;
    const AfskDemodulator& d = a.demodulator;
    const double half = demodulatorHalfBandHz(d);
    lowHz = std::max(d.centreHz - half, std::min(t.markHz, t.spaceHz) - marginHz);
    highHz = std::min(d.centreHz + half, std::max(t.markHz, t.spaceHz) + marginHz);
    const int bins = std::min(capacity, std::clamp(static_cast<int>(std::lround((highHz - lowHz) / 10)) + 1, 16, 128));
    return demodulatorSpectrum(d, lowHz, highHz, bins, db) ? bins : 0;
}

void audioLineRetune(AudioLine& a, double hz) {
    if (!tonesFitLine(a, a.tunedHz + hz)) return;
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

const char* audioLineOpenFailureText(const AudioLine& a, Failure err) {
    return err == audioLineUnusable ? a.failureWords.c_str() : nullptr;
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
    b.spectrum = [](const void* self, float* db, int capacity, double& lowHz, double& highHz) {
        return audioLineSpectrum(*static_cast<const AudioLine*>(self), db, capacity, lowHz, highHz);
    };
    b.retune = [](void* self, double hz) { audioLineRetune(lineOf(self), hz); };
    b.notice = [](void* self, std::string& text, bool& stop) { return audioLineNotice(lineOf(self), text, stop); };
    b.keyingWatchFd = [](const void* self, short& events, int& dueMs) {
        return pttWatchFd(static_cast<const AudioLine*>(self)->ptt, events, dueMs);
    };
    b.keyingReady = [](void* self) { servicePtt(lineOf(self)); };
    b.openFailureText = [](const void* self, Failure err) {
        return audioLineOpenFailureText(*static_cast<const AudioLine*>(self), err);
    };
    return b;
}
