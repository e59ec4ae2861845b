#include "host/audiodevice.h"

#include <alsa/asoundlib.h>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstring>

#include "host/sharedlibrary.h"

namespace {

// The capture in few, long periods: each wakes the sound server's client thread and zep, and
// a character at 45 baud lasts 165 ms; its buffer rides out a reader late by a second. The
// playback (only while keyed) in short ones, so a 20 ms tick never leaves it waiting and
// its buffer keeps what the emergency stop throws away short.
constexpr unsigned int capturePeriodMicroseconds = 50000;
constexpr unsigned int captureBufferMicroseconds = 1000000;
constexpr unsigned int playbackPeriodMicroseconds = 10000;
constexpr unsigned int playbackBufferMicroseconds = 150000;

snd_pcm_t* pcmOf(void* handle) { return static_cast<snd_pcm_t*>(handle); }

// The library is loaded when a sound card is first opened or listed: a zep on a serial
// port maps none of it, nor the plugins and sound servers' libraries it brings.
struct AlsaLibrary {
    Failure failure = 0;  // why it cannot be used
    decltype(&::snd_device_name_free_hint) deviceNameFreeHint = nullptr;
    decltype(&::snd_device_name_get_hint) deviceNameGetHint = nullptr;
    decltype(&::snd_device_name_hint) deviceNameHint = nullptr;
    decltype(&::snd_lib_error_set_handler) libErrorSetHandler = nullptr;
    decltype(&::snd_pcm_avail) pcmAvail = nullptr;
    decltype(&::snd_pcm_avail_update) pcmAvailUpdate = nullptr;
    decltype(&::snd_pcm_close) pcmClose = nullptr;
    decltype(&::snd_pcm_delay) pcmDelay = nullptr;
    decltype(&::snd_pcm_drop) pcmDrop = nullptr;
    decltype(&::snd_pcm_hw_params) pcmHwParams = nullptr;
    decltype(&::snd_pcm_hw_params_any) pcmHwParamsAny = nullptr;
    decltype(&::snd_pcm_hw_params_get_buffer_size) pcmHwParamsGetBufferSize = nullptr;
    decltype(&::snd_pcm_hw_params_get_period_size) pcmHwParamsGetPeriodSize = nullptr;
    decltype(&::snd_pcm_hw_params_set_access) pcmHwParamsSetAccess = nullptr;
    decltype(&::snd_pcm_hw_params_set_buffer_time_near) pcmHwParamsSetBufferTimeNear = nullptr;
    decltype(&::snd_pcm_hw_params_set_channels_near) pcmHwParamsSetChannelsNear = nullptr;
    decltype(&::snd_pcm_hw_params_set_format) pcmHwParamsSetFormat = nullptr;
    decltype(&::snd_pcm_hw_params_set_period_time_near) pcmHwParamsSetPeriodTimeNear = nullptr;
    decltype(&::snd_pcm_hw_params_set_rate_near) pcmHwParamsSetRateNear = nullptr;
    decltype(&::snd_pcm_open) pcmOpen = nullptr;
    decltype(&::snd_pcm_prepare) pcmPrepare = nullptr;
    decltype(&::snd_pcm_readi) pcmReadi = nullptr;
    decltype(&::snd_pcm_recover) pcmRecover = nullptr;
    decltype(&::snd_pcm_resume) pcmResume = nullptr;
    decltype(&::snd_pcm_start) pcmStart = nullptr;
    decltype(&::snd_pcm_state) pcmState = nullptr;
    decltype(&::snd_pcm_sw_params) pcmSwParams = nullptr;
    decltype(&::snd_pcm_sw_params_current) pcmSwParamsCurrent = nullptr;
    decltype(&::snd_pcm_sw_params_set_avail_min) pcmSwParamsSetAvailMin = nullptr;
    decltype(&::snd_pcm_sw_params_set_start_threshold) pcmSwParamsSetStartThreshold = nullptr;
    decltype(&::snd_pcm_writei) pcmWritei = nullptr;
    decltype(&::snd_strerror) strerror = nullptr;
    decltype(&::snd_pcm_hw_params_sizeof) pcmHwParamsSizeof = nullptr;
    decltype(&::snd_pcm_sw_params_sizeof) pcmSwParamsSizeof = nullptr;
};

// The library prints its complaints on stderr, over the split screen; its codes say enough.
void quietLibrary(const char*, int, const char*, int, const char*, ...) {}

AlsaLibrary loadAlsa() {
    AlsaLibrary lib;
    void* handle = openSharedLibrary({"libasound.so.2"}, failureNoSoundLibrary, lib.failure);
    if (handle == nullptr) return lib;
    const bool bound =
        bindFunction(handle, "snd_device_name_free_hint", lib.deviceNameFreeHint) &&
        bindFunction(handle, "snd_device_name_get_hint", lib.deviceNameGetHint) &&
        bindFunction(handle, "snd_device_name_hint", lib.deviceNameHint) &&
        bindFunction(handle, "snd_lib_error_set_handler", lib.libErrorSetHandler) &&
        bindFunction(handle, "snd_pcm_avail", lib.pcmAvail) &&
        bindFunction(handle, "snd_pcm_avail_update", lib.pcmAvailUpdate) &&
        bindFunction(handle, "snd_pcm_close", lib.pcmClose) &&
        bindFunction(handle, "snd_pcm_delay", lib.pcmDelay) &&
        bindFunction(handle, "snd_pcm_drop", lib.pcmDrop) &&
        bindFunction(handle, "snd_pcm_hw_params", lib.pcmHwParams) &&
        bindFunction(handle, "snd_pcm_hw_params_any", lib.pcmHwParamsAny) &&
        bindFunction(handle, "snd_pcm_hw_params_get_buffer_size", lib.pcmHwParamsGetBufferSize) &&
        bindFunction(handle, "snd_pcm_hw_params_get_period_size", lib.pcmHwParamsGetPeriodSize) &&
        bindFunction(handle, "snd_pcm_hw_params_set_access", lib.pcmHwParamsSetAccess) &&
        bindFunction(handle, "snd_pcm_hw_params_set_buffer_time_near", lib.pcmHwParamsSetBufferTimeNear) &&
        bindFunction(handle, "snd_pcm_hw_params_set_channels_near", lib.pcmHwParamsSetChannelsNear) &&
        bindFunction(handle, "snd_pcm_hw_params_set_format", lib.pcmHwParamsSetFormat) &&
        bindFunction(handle, "snd_pcm_hw_params_set_period_time_near", lib.pcmHwParamsSetPeriodTimeNear) &&
        bindFunction(handle, "snd_pcm_hw_params_set_rate_near", lib.pcmHwParamsSetRateNear) &&
        bindFunction(handle, "snd_pcm_open", lib.pcmOpen) &&
        bindFunction(handle, "snd_pcm_prepare", lib.pcmPrepare) &&
        bindFunction(handle, "snd_pcm_readi", lib.pcmReadi) &&
        bindFunction(handle, "snd_pcm_recover", lib.pcmRecover) &&
        bindFunction(handle, "snd_pcm_resume", lib.pcmResume) &&
        bindFunction(handle, "snd_pcm_start", lib.pcmStart) &&
        bindFunction(handle, "snd_pcm_state", lib.pcmState) &&
        bindFunction(handle, "snd_pcm_sw_params", lib.pcmSwParams) &&
        bindFunction(handle, "snd_pcm_sw_params_current", lib.pcmSwParamsCurrent) &&
        bindFunction(handle, "snd_pcm_sw_params_set_avail_min", lib.pcmSwParamsSetAvailMin) &&
        bindFunction(handle, "snd_pcm_sw_params_set_start_threshold", lib.pcmSwParamsSetStartThreshold) &&
        bindFunction(handle, "snd_pcm_writei", lib.pcmWritei) &&
        bindFunction(handle, "snd_strerror", lib.strerror) &&
        bindFunction(handle, "snd_pcm_hw_params_sizeof", lib.pcmHwParamsSizeof) &&
        bindFunction(handle, "snd_pcm_sw_params_sizeof", lib.pcmSwParamsSizeof);
    if (!bound) {
        lib.failure = failureNoSoundLibrary;
        return lib;
    }
    lib.libErrorSetHandler(quietLibrary);
    return lib;
}

const AlsaLibrary& alsa() {
    static const AlsaLibrary lib = loadAlsa();
    return lib;
}

// ALSA answers negative errno values.
Failure fromAlsa(long err) { return static_cast<Failure>(-err); }

struct Granted {
    bool isFloat = true;
    unsigned int channels = 1;
    unsigned int rate = 0;
    snd_pcm_uframes_t buffer = 0, period = 0;
};

Failure chooseFormat(snd_pcm_t* pcm, snd_pcm_hw_params_t* hw, Granted& granted) {
    if (alsa().pcmHwParamsSetFormat(pcm, hw, SND_PCM_FORMAT_FLOAT) == 0) {
        granted.isFloat = true;
        return 0;
    }
    if (alsa().pcmHwParamsSetFormat(pcm, hw, SND_PCM_FORMAT_S16) == 0) {
        granted.isFloat = false;
        return 0;
    }
    return audioFormatRefused;
}

// One channel where the card has it; else the fewest it offers (the first one used).
Failure chooseChannels(snd_pcm_t* pcm, snd_pcm_hw_params_t* hw, Granted& granted) {
    granted.channels = 1;
    const int err = alsa().pcmHwParamsSetChannelsNear(pcm, hw, &granted.channels);
    return err < 0 ? fromAlsa(err) : 0;
}

Failure chooseTiming(snd_pcm_t* pcm, snd_pcm_hw_params_t* hw, unsigned int bufferMicroseconds,
                     unsigned int periodMicroseconds) {
    unsigned int bufferTime = bufferMicroseconds, periodTime = periodMicroseconds;
    int dir = 0;
    if (int err = alsa().pcmHwParamsSetBufferTimeNear(pcm, hw, &bufferTime, &dir); err < 0) return fromAlsa(err);
    dir = 0;
    if (int err = alsa().pcmHwParamsSetPeriodTimeNear(pcm, hw, &periodTime, &dir); err < 0) return fromAlsa(err);
    return 0;
}

Failure configure(snd_pcm_t* pcm, unsigned int rate, unsigned int bufferMicroseconds, unsigned int periodMicroseconds,
                  Granted& granted) {
    // Zeroed space of the library's size, as its own alloca macros give.
    auto* hw = static_cast<snd_pcm_hw_params_t*>(alloca(alsa().pcmHwParamsSizeof()));
    std::memset(hw, 0, alsa().pcmHwParamsSizeof());
    if (int err = alsa().pcmHwParamsAny(pcm, hw); err < 0) return fromAlsa(err);
    if (int err = alsa().pcmHwParamsSetAccess(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED); err < 0) return fromAlsa(err);
    if (Failure err = chooseFormat(pcm, hw, granted)) return err;
    if (Failure err = chooseChannels(pcm, hw, granted)) return err;
    granted.rate = rate;
    int dir = 0;
    if (alsa().pcmHwParamsSetRateNear(pcm, hw, &granted.rate, &dir) < 0) return audioRateRefused;
    if (Failure err = chooseTiming(pcm, hw, bufferMicroseconds, periodMicroseconds)) return err;
    if (int err = alsa().pcmHwParams(pcm, hw); err < 0) return fromAlsa(err);
    alsa().pcmHwParamsGetBufferSize(hw, &granted.buffer);
    dir = 0;
    alsa().pcmHwParamsGetPeriodSize(hw, &granted.period, &dir);
    return 0;
}

Failure configureSoftware(snd_pcm_t* pcm, snd_pcm_uframes_t startThreshold, const Granted& granted) {
    auto* sw = static_cast<snd_pcm_sw_params_t*>(alloca(alsa().pcmSwParamsSizeof()));
    std::memset(sw, 0, alsa().pcmSwParamsSizeof());
    if (int err = alsa().pcmSwParamsCurrent(pcm, sw); err < 0) return fromAlsa(err);
    alsa().pcmSwParamsSetStartThreshold(pcm, sw, startThreshold);
    alsa().pcmSwParamsSetAvailMin(pcm, sw, granted.period);
    if (int err = alsa().pcmSwParams(pcm, sw); err < 0) return fromAlsa(err);
    return 0;
}

// Some plugins' libraries talk on stderr (over the split screen), and one would start a
// sound server of its own: neither while a device is opened.
struct QuietStderr {
    int saved = dup(STDERR_FILENO);
    QuietStderr() {
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null >= 0) {
            dup2(null, STDERR_FILENO);
            ::close(null);
        }
        setenv("JACK_NO_START_SERVER", "1", 0);
    }
    ~QuietStderr() {
        if (saved >= 0) {
            dup2(saved, STDERR_FILENO);
            ::close(saved);
        }
    }
};

Failure openDirection(snd_pcm_t*& pcm, const std::string& name, snd_pcm_stream_t stream, unsigned int rate,
                      unsigned int bufferMicroseconds, Granted& granted) {
    int opened = 0;
    {
        const QuietStderr quiet;
        opened = alsa().pcmOpen(&pcm, name.c_str(), stream, SND_PCM_NONBLOCK);
    }
    if (opened < 0) {
        pcm = nullptr;
        // A card name that matches nothing: no such device, rather than one gone.
        return opened == -ENODEV ? ENOENT : fromAlsa(opened);
    }
    const bool capture = stream == SND_PCM_STREAM_CAPTURE;
    Failure err = configure(pcm, rate, bufferMicroseconds, capture ? capturePeriodMicroseconds : playbackPeriodMicroseconds,
                            granted);
    // Playback starts with the first period written, so a key-up is heard at once.
    if (err == 0) err = configureSoftware(pcm, stream == SND_PCM_STREAM_CAPTURE ? 1 : granted.period, granted);
    if (err != 0) {
        alsa().pcmClose(pcm);
        pcm = nullptr;
    }
    return err;
}

// Brings a stream back from an overrun, an underrun or a suspend. A stream that cannot be
// restarted is as good as gone (a sound server that ended answers so).
// The library's own recovery from a suspend waits for the card in steps of a second: here a
// card still waking is tried again on the next call.
Failure recover(snd_pcm_t* pcm, long err, long& count) {
    if (err == -EPIPE) ++count;
    if (err == -ESTRPIPE) {
        const int resumed = alsa().pcmResume(pcm);
        if (resumed == -EAGAIN) return EAGAIN;
        if (resumed == 0 || alsa().pcmPrepare(pcm) == 0) return 0;
        return ENODEV;
    }
    if (alsa().pcmRecover(pcm, static_cast<int>(err), 1) == 0) return 0;
    return err == -EPIPE ? ENODEV : fromAlsa(err);
}

// The state the stream is in, with a device that has vanished reported as ENODEV.
Failure usable(snd_pcm_t* pcm) {
    return alsa().pcmState(pcm) == SND_PCM_STATE_DISCONNECTED ? ENODEV : 0;
}

void appendCaptured(AudioDevice& audio, std::size_t frames, std::vector<float>& out) {
    const std::size_t channels = static_cast<std::size_t>(audio.captureChannels);
    for (std::size_t i = 0; i < frames; ++i)
        out.push_back(audio.captureFloat ? audio.floats[i * channels]
                                         : static_cast<float>(audio.shorts[i * channels]) / 32768.0f);
}

short toShort(float x) {
    return static_cast<short>(std::lrint(std::clamp(x, -1.0f, 1.0f) * 32767.0f));
}

// The samples in the card's format, every channel alike.
void prepareForPlayback(AudioDevice& audio, std::span<const float> samples) {
    const std::size_t channels = static_cast<std::size_t>(audio.playbackChannels);
    if (audio.playbackFloat) {
        audio.floats.resize(samples.size() * channels);
        for (std::size_t i = 0; i < samples.size(); ++i)
            std::fill_n(audio.floats.begin() + static_cast<long>(i * channels), channels, samples[i]);
    } else {
        audio.shorts.resize(samples.size() * channels);
        for (std::size_t i = 0; i < samples.size(); ++i)
            std::fill_n(audio.shorts.begin() + static_cast<long>(i * channels), channels, toShort(samples[i]));
    }
}

constexpr std::size_t chunkFrames = 4096;
// The clock's pace is this much above the sample rate: above any card's error, so a card's
// own clock always paces itself.
constexpr double clockMargin = 1.01;

double framesIn(const AudioDevice& audio, long long ms) {
    return static_cast<double>(ms) * audio.rate * clockMargin / 1000;
}

// What the capture may still deliver now.
std::size_t captureAllowance(AudioDevice& audio) {
    const long long now = audio.nowMs();
    audio.captureAllowed = std::min(audio.captureAllowed + framesIn(audio, now - audio.captureAtMs),
                                    static_cast<double>(audio.captureBuffer));
    audio.captureAtMs = now;
    return static_cast<std::size_t>(audio.captureAllowed);
}

// What the playback holds by the clock: what it took, less what it can have played since.
double playbackHeldNow(AudioDevice& audio) {
    const long long now = audio.nowMs();
    audio.playbackHeld = std::max(0.0, audio.playbackHeld - framesIn(audio, now - audio.playbackAtMs));
    audio.playbackAtMs = now;
    return audio.playbackHeld;
}

}  // namespace

Failure audioOpen(AudioDevice& audio, const std::string& pcm, int rate) {
    audioClose(audio);
    audio.name = pcm;
    if (const Failure err = alsa().failure; err != 0) return err;
    if (rate <= 0) return audioRateRefused;
    snd_pcm_t* capture = nullptr;
    snd_pcm_t* playback = nullptr;
    Granted in, out;
    Failure err = openDirection(capture, pcm, SND_PCM_STREAM_CAPTURE, static_cast<unsigned int>(rate),
                                captureBufferMicroseconds, in);
    if (err == 0)
        err = openDirection(playback, pcm, SND_PCM_STREAM_PLAYBACK, in.rate, playbackBufferMicroseconds, out);
    if (err == 0 && out.rate != in.rate) err = audioRatesDiffer;
    if (err == 0 && alsa().pcmStart(capture) < 0) err = EIO;
    if (err != 0) {
        if (playback) alsa().pcmClose(playback);
        if (capture) alsa().pcmClose(capture);
        return err;
    }
    audio.capture = capture;
    audio.playback = playback;
    audio.rate = static_cast<int>(in.rate);
    audio.captureChannels = static_cast<int>(in.channels);
    audio.playbackChannels = static_cast<int>(out.channels);
    audio.captureFloat = in.isFloat;
    audio.playbackFloat = out.isFloat;
    audio.playbackBuffer = static_cast<int>(out.buffer);
    audio.captureBuffer = static_cast<int>(in.buffer);
    audio.captureAllowed = audio.playbackHeld = 0;
    audio.captureAtMs = audio.playbackAtMs = audio.nowMs();
    audio.overruns = audio.underruns = 0;
    audio.playing = false;
    return 0;
}

void audioClose(AudioDevice& audio) {
    if (audio.playback) {
        alsa().pcmDrop(pcmOf(audio.playback));
        alsa().pcmClose(pcmOf(audio.playback));
    }
    if (audio.capture) alsa().pcmClose(pcmOf(audio.capture));
    audio.capture = audio.playback = nullptr;
    audio.playing = false;
}

std::string audioFailureText(Failure err) {
    switch (err) {
        case audioRateRefused: return "the sound card offers no sample rate near the one asked for";
        case audioRatesDiffer: return "the sound card records and plays at different sample rates";
        case audioFormatRefused:
            return "the sound card takes neither float nor 16-bit samples (its plughw: name converts them)";
        case ENOENT: return "no such audio device, or its sound server is not running (zep --list-audio lists what opens)";
        case EBUSY: return "the audio device is busy: another program is using it";
        case ENODEV: return "the audio device is gone (unplugged, or its sound server ended)";
        case EACCES:
        case EPERM: return "no permission to use the audio device (is the user in the audio group?)";
        case EINVAL: return "the audio device refuses one channel, float or 16-bit samples, or this rate";
        case ECONNREFUSED: return "the sound server refused the connection";
        default: return err > 0 && alsa().failure == 0 ? alsa().strerror(-err) : failureText(err);
    }
}

Failure audioRead(AudioDevice& audio, std::vector<float>& out) {
    snd_pcm_t* pcm = pcmOf(audio.capture);
    if (pcm == nullptr) return ENODEV;
    const std::size_t channels = static_cast<std::size_t>(audio.captureChannels);
    std::size_t allowed = captureAllowance(audio);
    // Each pass takes what is there or recovers once; a stream that keeps failing is reported.
    for (int failures = 0; failures < 3;) {
        if (Failure err = usable(pcm)) return err;
        if (alsa().pcmState(pcm) == SND_PCM_STATE_PREPARED) alsa().pcmStart(pcm);
        const snd_pcm_sframes_t ready = alsa().pcmAvailUpdate(pcm);
        long got = ready;
        if (ready > 0 && allowed == 0) return 0;  // faster than real time: the rest waits
        if (ready > 0) {
            const std::size_t frames = std::min({static_cast<std::size_t>(ready), chunkFrames, allowed});
            if (audio.captureFloat) {
                audio.floats.resize(frames * channels);
                got = alsa().pcmReadi(pcm, audio.floats.data(), frames);
            } else {
                audio.shorts.resize(frames * channels);
                got = alsa().pcmReadi(pcm, audio.shorts.data(), frames);
            }
        }
        if (got == 0 || got == -EAGAIN) return 0;
        if (got > 0) {
            appendCaptured(audio, static_cast<std::size_t>(got), out);
            allowed -= static_cast<std::size_t>(got);
            audio.captureAllowed -= static_cast<double>(got);
            continue;
        }
        if (Failure err = recover(pcm, got, audio.overruns)) return err == EAGAIN ? 0 : err;
        alsa().pcmStart(pcm);
        ++failures;
    }
    return EIO;
}

Failure audioStartPlayback(AudioDevice& audio) {
    snd_pcm_t* pcm = pcmOf(audio.playback);
    if (pcm == nullptr) return ENODEV;
    if (audio.playing) return 0;
    if (Failure err = usable(pcm)) return err;
    if (alsa().pcmState(pcm) != SND_PCM_STATE_PREPARED)
        if (int err = alsa().pcmPrepare(pcm); err < 0) return fromAlsa(err);
    audio.playing = true;
    audio.playbackHeld = 0;
    audio.playbackAtMs = audio.nowMs();
    return 0;
}

void audioStopPlayback(AudioDevice& audio) {
    snd_pcm_t* pcm = pcmOf(audio.playback);
    audio.playing = false;
    if (pcm == nullptr) return;
    // Dropped, not drained: the transmitter must go quiet now.
    alsa().pcmDrop(pcm);
    alsa().pcmPrepare(pcm);
}

int audioPlaybackRoom(AudioDevice& audio) {
    snd_pcm_t* pcm = pcmOf(audio.playback);
    if (pcm == nullptr || !audio.playing) return 0;
    const snd_pcm_sframes_t room = alsa().pcmAvail(pcm);
    // Ran dry: the whole buffer is free, and the next write recovers it.
    if (room == -EPIPE) return audio.playbackBuffer;
    return room < 0 ? 0 : static_cast<int>(std::min<snd_pcm_sframes_t>(room, audio.playbackBuffer));
}

int audioPlaybackQueued(AudioDevice& audio) {
    snd_pcm_t* pcm = pcmOf(audio.playback);
    if (pcm == nullptr || !audio.playing) return 0;
    if (alsa().pcmState(pcm) == SND_PCM_STATE_XRUN) return 0;
    const auto held = static_cast<snd_pcm_sframes_t>(playbackHeldNow(audio));
    snd_pcm_sframes_t delay = 0;
    if (alsa().pcmDelay(pcm, &delay) == 0) return static_cast<int>(std::max(delay, held));
    const snd_pcm_sframes_t room = alsa().pcmAvail(pcm);
    return room < 0 ? 0 : static_cast<int>(std::max({audio.playbackBuffer - room, held, snd_pcm_sframes_t{0}}));
}

int audioPlaybackDelay(AudioDevice& audio) {
    snd_pcm_t* pcm = pcmOf(audio.playback);
    if (pcm == nullptr || !audio.playing || alsa().pcmState(pcm) == SND_PCM_STATE_XRUN) return 0;
    snd_pcm_sframes_t delay = 0;
    return alsa().pcmDelay(pcm, &delay) == 0 ? static_cast<int>(std::max<snd_pcm_sframes_t>(delay, 0)) : 0;
}

Failure audioWrite(AudioDevice& audio, std::span<const float> samples, std::size_t& taken) {
    taken = 0;
    snd_pcm_t* pcm = pcmOf(audio.playback);
    if (pcm == nullptr) return ENODEV;
    if (!audio.playing) return 0;
    for (int failures = 0; taken < samples.size() && failures < 3;) {
        if (Failure err = usable(pcm)) return err;
        const snd_pcm_sframes_t room = alsa().pcmAvailUpdate(pcm);
        long wrote = room;
        if (room > 0) {
            const std::size_t frames = std::min({static_cast<std::size_t>(room), samples.size() - taken, chunkFrames});
            prepareForPlayback(audio, samples.subspan(taken, frames));
            wrote = audio.playbackFloat ? alsa().pcmWritei(pcm, audio.floats.data(), frames)
                                        : alsa().pcmWritei(pcm, audio.shorts.data(), frames);
        }
        if (wrote == 0 || wrote == -EAGAIN) return 0;
        if (wrote > 0) {
            taken += static_cast<std::size_t>(wrote);
            audio.playbackHeld += static_cast<double>(wrote);
            continue;
        }
        if (Failure err = recover(pcm, wrote, audio.underruns)) return err == EAGAIN ? 0 : err;
        ++failures;
    }
    return taken < samples.size() ? EIO : 0;
}

namespace {

std::string hint(void* entry, const char* id) {
    char* value = alsa().deviceNameGetHint(entry, id);
    if (value == nullptr) return {};
    std::string text = value;
    free(value);
    return text;
}

// The card's description runs over lines ("USB Audio CODEC\nUSB Audio"): one line here.
std::string oneLine(const std::string& text) {
    std::string line;
    for (const char c : text)
        if (c == '\n')
            line += ", ";
        else
            line += c;
    return line;
}

}  // namespace

namespace {

// Whether the device opens for `stream` now: 0, or the library's failure.
int tryOpen(const std::string& name, snd_pcm_stream_t stream) {
    snd_pcm_t* pcm = nullptr;
    const int err = alsa().pcmOpen(&pcm, name.c_str(), stream, SND_PCM_NONBLOCK);
    if (err == 0) alsa().pcmClose(pcm);
    return err;
}

// A direction is listed when the device opens for it, or is only busy now.
bool opens(const std::string& name, snd_pcm_stream_t stream) {
    const int err = tryOpen(name, stream);
    return err == 0 || err == -EBUSY;
}


}  // namespace

Failure listAudioDevices(std::vector<AudioDeviceName>& names) {
    names.clear();
    if (const Failure err = alsa().failure; err != 0) return err;
    const QuietStderr quiet;
    void** hints = nullptr;
    if (alsa().deviceNameHint(-1, "pcm", &hints) < 0) return 0;
    for (void** entry = hints; *entry != nullptr; ++entry) {
        AudioDeviceName device;
        device.name = hint(*entry, "NAME");
        // "null" discards everything: nothing an operator would choose.
        if (device.name.empty() || device.name == "null") continue;
        device.description = oneLine(hint(*entry, "DESC"));
        const std::string direction = hint(*entry, "IOID");  // none: both
        // Listed devices that do not open (plugins that are no devices, a server not
        // running) are left out: the list is what audio: takes now.
        device.capture = (direction.empty() || direction == "Input") && opens(device.name, SND_PCM_STREAM_CAPTURE);
        device.playback = (direction.empty() || direction == "Output") && opens(device.name, SND_PCM_STREAM_PLAYBACK);
        if (device.capture || device.playback) names.push_back(device);
    }
    alsa().deviceNameFreeHint(hints);
    return 0;
}
