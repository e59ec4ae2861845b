/*
 * Runs a teletype line as tones over a sound card or a pair of WAV files, behind the same table of
 * entries a line backend offers. Opening readies the transmitter keying, then the audio, then a
 * periodic timer whose descriptor the caller watches. Reading, writing, queue queries and draining
 * each call pump first, which moves audio and characters; received characters wait in one queue,
 * elements to send in another. Retuning and tone changes act on the modulator and demodulator
 * together. State lives in the AudioLine passed to every call.
 */
#include "tu/audioline.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <utility>
#include <sys/timerfd.h>
#include <unistd.h>

#include "tu/audiopump.h"

namespace {

// Slack on top of the computed playing time before audioLineDrain gives up.
constexpr int drainMarginMs = 1000;

// Serves both a failed open and a normal close. The keying is closed last, after the old notice is
// cleared, so a warning it raises survives for audioLineNotice to hand out on the closed line.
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

// An empty reason means success. The line then runs at the file's own rate, which the tone checks
// use.
Failure openFiles(AudioLine& a, const std::string& names) {
    if (const std::string reason = wavCardOpen(a.files, names); !reason.empty()) return refuse(a, reason);
    a.sampleRate = a.files.rate;
    return 0;
}

// 48000 is only a request: the rate the card reports is the one the line works with.
Failure openCard(AudioLine& a, const std::string& pcm) {
    if (pcm.empty()) return refuse(a, "no sound card named: audio:PCM");
    if (const Failure err = audioOpen(a.card, pcm, 48000); err != 0) return refuse(a, audioFailureText(err));
    a.sampleRate = a.card.rate;
    return 0;
}

// The prefix picks the kind and is cut off, so "audio:default" opens "default". onFiles is set
// before the open and later tells audioLineFlushInput whether there is an IN to start.
Failure openDevice(AudioLine& a, const std::string& device) {
    a.onFiles = device.starts_with("wav:");
    if (a.onFiles) return openFiles(a, device.substr(4));
    if (device.starts_with("audio:")) return openCard(a, device.substr(6));
    return refuse(a, "not a line of tones: audio:PCM or wav:IN.wav[,OUT.wav]");
}

bool tonesFitLine(const AudioLine& a, double tunedHz) { return tonesFit(a.options.tones, tunedHz, a.sampleRate); }

}  // namespace

// Acquires in steps, and a failing step releases what the earlier ones took. isOpen is set only
// after the last step that can fail, so audioLineClose does nothing after a failed open.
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
        // With mark 2125 and shift 170 the text names 4590 Hz, twice the higher tone.
        return refuse(a, "the tones need a sample rate above " +
                      std::to_string(static_cast<int>(2 * (a.options.tones.mark + a.options.tones.shift))) + " Hz");
    }
    a.timerFd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    // First expiry and period are the same. audioListenMs has to stay below 1000, because
    // timerfd_settime rejects a nanosecond field of a full second or more.
    const itimerspec tick{{0, audioListenMs * 1'000'000L}, {0, audioListenMs * 1'000'000L}};
    a.tickMs = audioListenMs;
    if (a.timerFd < 0 || timerfd_settime(a.timerFd, 0, &tick, nullptr) != 0) {
        // Saved first, since the closing calls may overwrite errno.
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
    // Pending sound is dropped and the transmitter unkeyed while the devices are still open.
    dropTransmission(a);
    if (a.rts) pttSet(a.ptt, false);
    a.rts = false;
    closeDevices(a);
    a.isOpen = false;
}

// All checks come before build, so a refused setting leaves the line as it was; an unchanged one
// does not rebuild it.
Failure audioLineApply(AudioLine& a, const SerialSetting& s, RateMethod& method) {
    method = RateMethod::Standard;  // any divisor makes its rate exactly
    // Also keeps a divisor below 1 from reaching baudOf.
    if (s.divisor < 1 || s.dataBits < 5 || s.dataBits > 8 || (s.stopBits != 1 && s.stopBits != 2)) return EINVAL;
    // The rate may not exceed the shift: at 170 Hz, 110 baud passes and 300 is refused.
    if (baudOf(s) > a.options.tones.shift) return failureTonesTooClose;
    if (!tonesFitLine(a, a.tunedHz)) return failureTonesTooHigh;
    if (!(s == a.setting)) build(a, s);
    return 0;
}

void audioLineSetRts(AudioLine& a, bool on) {
    if (!a.isOpen || on == a.rts) return;
    a.rts = on;
    // Cleared on either change of RTS, so keying anew lets audioLineWrite queue again after a
    // time-out.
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

// Hands over at most size characters, oldest first; the rest stay queued for the next call.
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
        // Reported as taken though discarded, so the sender does not keep offering the same bytes.
        taken = size;
        return 0;
    }
    // The floor of 0 matters: a negative difference cast to size_t would become an enormous room.
    const auto room = static_cast<std::size_t>(std::max(0, audioSendLimit - unsentCharacters(a)));
    // Takes only what fits: with room for 3, ten bytes give taken = 3 and the caller offers the
    // rest again. Each byte is turned into elements under the setting in force now.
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
    // The 2 covers the start element and a possible parity element. Eight data bits with one stop
    // element at 100 baud make 11 elements, or 110 ms.
    const double characterMs = 1000.0 * (2 + a.setting.dataBits + stopElementsOf(a.setting)) / baudOf(a.setting);
    // Fixed once, from the characters unplayed now: ten at 110 ms add 1100 ms to the lead and
    // margin.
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
    // Pumped before the clear, so that input already waiting is brought in and discarded too.
    pump(a);
    a.received.clear();
}

// Silent at once: the idle mark of a line still keyed resumes at the next pump only.
void audioLineFlushOutput(AudioLine& a) {
    if (a.isOpen) dropTransmission(a);
}

// False until something has been heard. The offset is added to both tones: 2125 and 2295 Hz with
// an offset of 12 give 2137 and 2307.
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

// 320 Hz either side of the tones as set, as far as the demodulator hears, in bins of about
// 10 Hz: the neighbours 200 to 300 Hz away show, and at 170 Hz shift a bin is about a column
// of 80. What the AFC finds moves the tones in the band, not the band.
int audioLineSpectrum(const AudioLine& a, float* db, int capacity, double& lowHz, double& highHz) {
    LineTuning t;
    if (!audioLineTuning(a, t)) return 0;
    constexpr double marginHz = 320;
    const AfskDemodulator& d = a.demodulator;
    const double half = demodulatorHalfBandHz(d);
    // Min and max because reverse puts space below mark; the offset comes off again so the display
    // stays still.
    const double low = std::min(t.markHz, t.spaceHz) - t.offsetHz, high = std::max(t.markHz, t.spaceHz) - t.offsetHz;
    lowHz = std::max(d.centreHz - half, low - marginHz);
    highHz = std::min(d.centreHz + half, high + marginHz);
    // Tones at 2125 and 2295 give 1805 to 2615 Hz if the band allows: 810 Hz, so 82 bins, fewer if
    // capacity is smaller.
    const int bins = std::min(capacity, std::clamp(static_cast<int>(std::lround((highHz - lowHz) / 10)) + 1, 16, 128));
    return demodulatorSpectrum(d, lowHz, highHz, bins, db) ? bins : 0;
}

// hz is a step relative to the present tuning, summed in tunedHz while the options keep the set
// mark. A step that does not fit is ignored whole; otherwise receiving and sending move alike.
void audioLineRetune(AudioLine& a, double hz) {
    if (!tonesFitLine(a, a.tunedHz + hz)) return;
    a.tunedHz += hz;
    retuneDemodulator(a.demodulator, hz);
    a.modulator.params.mark += hz;
}

void audioLineSetTones(AudioLine& a, bool reverse, bool afc) {
    if (reverse == a.options.tones.reverse && afc == a.options.afc) return;
    // Worked out before the options are overwritten, as it compares against the old reverse.
    const bool offsetKept = afc && reverse == a.options.tones.reverse;  // the signal is where it was
    a.options.tones.reverse = reverse;
    a.options.afc = afc;
    a.modulator.params.reverse = reverse;
    if (!a.listening) return;
    listenAnew(a, offsetKept ? demodulatorTuning(a.demodulator).offsetHz : 0);
}

bool audioLineKeyedTime(const AudioLine& a, int& seconds, int& timeoutSeconds) {
    if (!a.isOpen || !keyed(a)) return false;
    // Whole seconds, rounded down: 2999 ms shows as 2.
    seconds = static_cast<int>((a.nowMs() - a.watch.keyedAtMs) / 1000);
    timeoutSeconds = a.options.txTimeoutSeconds;
    return true;
}

bool audioLineRadio(const AudioLine& a, double& dialHz, double& signalHz) {
    Sideband sideband = Sideband::upper;
    if (!a.isOpen || !pttDial(a.ptt, dialHz, sideband)) return false;
    LineTuning t;
    const double mark = audioLineTuning(a, t) ? t.markHz : markTone(a.demodulator.params);
    // With the dial at 14083000 Hz and mark at 2125, upper gives 14085125 and lower 14080875.
    // Until a signal is heard, mark is the set tone without an offset.
    signalHz = sideband == Sideband::dial ? dialHz : sideband == Sideband::lower ? dialHz - mark : dialHz + mark;
    return true;
}

// Each notice is handed out once: text and stop flag are reset as they are read.
bool audioLineNotice(AudioLine& a, std::string& text, bool& stop) {
    if (a.notice.empty()) return false;
    text = std::exchange(a.notice, {});
    stop = std::exchange(a.noticeStops, false);
    return true;
}

// The pointer is into failureWords, so it holds only until that string changes; other failures
// give null.
const char* audioLineOpenFailureText(const AudioLine& a, Failure err) {
    return err == audioLineUnusable ? a.failureWords.c_str() : nullptr;
}

namespace {

// The backend's entries that are not operations of their own.
int watchFd(const AudioLine& a) { return a.isOpen ? a.timerFd : -1; }
void setDtr(AudioLine&, bool) {}  // a sound card has no modem line to raise
int waiting(AudioLine& a) { return static_cast<int>(a.received.size()); }
// Adds the line's own overruns to those counted by the card.
long unmarkedErrors(AudioLine& a) { return a.overruns + a.card.overruns; }
int keyingWatchFd(const AudioLine& a, short& events, int& dueMs) { return pttWatchFd(a.ptt, events, dueMs); }

}  // namespace

// The table keeps a bare pointer to line, which must outlive it and stay at the same address.
LineBackend audioLineBackend(AudioLine& line) {
    return LineBackend{
        .self = &line,
        .open = lineEntry<audioLineOpen>,
        .close = lineEntry<audioLineClose>,
        .watchFd = lineEntry<watchFd>,
        .apply = lineEntry<audioLineApply>,
        .setDtr = lineEntry<setDtr>,
        .setRts = lineEntry<audioLineSetRts>,
        .read = lineEntry<audioLineRead>,
        .waiting = lineEntry<waiting>,
        .unmarkedErrors = lineEntry<unmarkedErrors>,
        .write = lineEntry<audioLineWrite>,
        .queued = lineEntry<audioLineQueued>,
        .drain = lineEntry<audioLineDrain>,
        .flushInput = lineEntry<audioLineFlushInput>,
        .flushOutput = lineEntry<audioLineFlushOutput>,
        .tuning = lineEntry<audioLineTuning>,
        .spectrum = lineEntry<audioLineSpectrum>,
        .retune = lineEntry<audioLineRetune>,
        .setTones = lineEntry<audioLineSetTones>,
        .notice = lineEntry<audioLineNotice>,
        .keyedTime = lineEntry<audioLineKeyedTime>,
        .radio = lineEntry<audioLineRadio>,
        .keyingWatchFd = lineEntry<keyingWatchFd>,
        .keyingReady = lineEntry<servicePtt>,
        .openFailureText = lineEntry<audioLineOpenFailureText>,
    };
}
