// The sound card through ALSA, against a real sound server the test starts in user space: a
// null sink whose monitor hands back what was played into it, reached through ALSA's "pulse"
// device as any desktop program reaches it.
#include <gtest/gtest.h>

#include "testdaemon.h"
#include "testfiles.h"

#include <alsa/asoundlib.h>
#include <chrono>
#include <cmath>
#include <functional>
#include <cstdlib>
#include <numbers>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "host/audiodevice.h"

// The list opens ALSA's "jack" device too, which loads the JACK client library; its metadata
// database (Berkeley DB) keeps what it allocated to the end of the process, and the leak
// checker, unwinding no further than that library, names it alone.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() { return "leak:libjack\nleak:libdb-\n"; }

namespace {

bool acceptsConnections(const std::string& socketPath) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    socketPath.copy(address.sun_path, sizeof address.sun_path - 1);
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return ok;
}

// A sound server of the test's own, with its runtime files in a temporary folder; as root it
// runs only when told plainly that it is not the system-wide server.
struct SoundServer {
    TempFolder folder;
    Daemon daemon;
    std::string socket, why;

    bool start() {
        if (!programInstalled("pulseaudio")) {
            why = "pulseaudio is not installed";
            return false;
        }
        socket = folder.file("native");
        // The socket last: once it answers, the sinks are there.
        writeBytes(folder.file("server.pa"),
                   "load-module module-null-sink sink_name=line rate=48000 channels=1\n"
                   "load-module module-null-sink sink_name=other rate=48000 channels=1\n"
                   "load-module module-native-protocol-unix auth-anonymous=1 socket=" + socket + "\n");
        mkdir(folder.file("run").c_str(), 0700);
        const std::string run = folder.file("run");
        const bool spawned = daemon.start(
            {"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit",
             "--use-pid-file=no", "--system=false", "--disable-shm=yes", "-F", folder.file("server.pa")},
            {"XDG_RUNTIME_DIR=" + run, "PULSE_RUNTIME_PATH=" + run, "HOME=" + folder.path,
             "XDG_CONFIG_HOME=" + folder.file("config")}, folder.file("log"));
        if (!spawned || !daemon.waitUntil([&] { return acceptsConnections(socket); }, 10000)) {
            why = "the sound server did not start: " + readText(folder.file("log"));
            return false;
        }
        setenv("PULSE_SERVER", ("unix:" + socket).c_str(), 1);
        // The cookie a client makes goes here, not into the user's home.
        setenv("PULSE_COOKIE", folder.file("cookie").c_str(), 1);
        setenv("PULSE_RUNTIME_PATH", run.c_str(), 1);
        setenv("PULSE_SINK", "line", 1);
        setenv("PULSE_SOURCE", "line.monitor", 1);
        return true;
    }

    // The null sink renders in blocks of its longest latency, two seconds, until a stream asks
    // for less, and a block once begun runs out: a device opened while the sink is suspended
    // finds it rendering at the streams' latency when it resumes, and a tone played comes back
    // in tens of milliseconds rather than seconds.
    Failure openOnResumedSink(AudioDevice& audio, int rate) const {
        (void)!std::system("pactl suspend-sink line 1 >/dev/null 2>&1");
        const Failure err = audioOpen(audio, "pulse", rate);
        (void)!std::system("pactl suspend-sink line 0 >/dev/null 2>&1");
        return err;
    }

    ~SoundServer() {
        daemon.stop();
        unsetenv("PULSE_SERVER");
        unsetenv("PULSE_COOKIE");
        unsetenv("PULSE_RUNTIME_PATH");
        unsetenv("PULSE_SINK");
        unsetenv("PULSE_SOURCE");
    }

    static std::string readText(const std::string& path) {
        std::string text;
        if (FILE* f = std::fopen(path.c_str(), "r")) {
            char buffer[4096];
            for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
            std::fclose(f);
        }
        return text;
    }
};

// The amplitude of the `hz` component of `samples` (Goertzel).
double toneAmplitude(std::span<const float> samples, double hz, int rate) {
    const double w = 2 * std::numbers::pi * hz / rate;
    double s1 = 0, s2 = 0;
    for (const float x : samples) {
        const double s0 = static_cast<double>(x) + 2 * std::cos(w) * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - 2 * std::cos(w) * s1 * s2;
    return 2 * std::sqrt(power) / static_cast<double>(samples.size());
}

struct Tone {
    double hz, level, phase = 0;
    std::vector<float> next(int count, int rate) {
        std::vector<float> out(static_cast<std::size_t>(count));
        for (float& x : out) {
            x = static_cast<float>(level * std::sin(phase));
            phase += 2 * std::numbers::pi * hz / rate;
        }
        phase = std::fmod(phase, 2 * std::numbers::pi);
        return out;
    }
};

// Pumps as a line's tick does, playing `tone` while playback runs, until `done` holds
// (false after 10 s of audio that never got there).
bool pumpUntil(AudioDevice& audio, Tone& tone, std::vector<float>& captured,
               const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        if (const int room = audioPlaybackRoom(audio); room > 0) {
            const std::vector<float> samples = tone.next(room, audio.rate);
            std::size_t taken = 0;
            if (audioWrite(audio, samples, taken) != 0) return false;
            tone.phase -= 2 * std::numbers::pi * tone.hz / audio.rate * static_cast<double>(samples.size() - taken);
        }
        if (audioRead(audio, captured) != 0) return false;
        snd_pcm_wait(static_cast<snd_pcm_t*>(audio.capture), 20);  // the card's own pace
    }
    return true;
}

class AudioDeviceTest : public testing::Test {
protected:
    SoundServer server;
    AudioDevice audio;

    void SetUp() override {
        ASSERT_TRUE(server.folder.ready());
        if (!server.start()) {
            if (!programInstalled("pulseaudio")) GTEST_SKIP() << server.why;
            FAIL() << server.why;
        }
    }
    void TearDown() override { audioClose(audio); }
};

TEST_F(AudioDeviceTest, ATonePlayedComesBackThroughTheMonitor) {
    const Failure err = server.openOnResumedSink(audio, 48000);
    ASSERT_EQ(err, 0) << audioFailureText(err);
    EXPECT_EQ(audio.rate, 48000);
    EXPECT_EQ(audioPlaybackRoom(audio), 0) << "no playback before it starts";
    ASSERT_EQ(audioStartPlayback(audio), 0);
    Tone tone{1000, 0.5};
    std::vector<float> captured;
    const std::size_t block = 4800;
    ASSERT_TRUE(pumpUntil(audio, tone, captured, [&] {
        return captured.size() > block && toneAmplitude(std::span(captured).last(block), 1000, 48000) > 0.4;
    }));
    // A little more, so the block below is all tone.
    const std::size_t heard = captured.size();
    ASSERT_TRUE(pumpUntil(audio, tone, captured, [&] { return captured.size() > heard + block; }));
    const std::span<const float> last = std::span(captured).last(block);
    EXPECT_NEAR(toneAmplitude(last, 1000, 48000), 0.5, 0.02);
    EXPECT_LT(toneAmplitude(last, 1170, 48000), 0.02);
    EXPECT_EQ(audio.overruns, 0);
}

TEST_F(AudioDeviceTest, StoppingDropsWhatIsQueued) {
    ASSERT_EQ(server.openOnResumedSink(audio, 48000), 0);
    ASSERT_EQ(audioStartPlayback(audio), 0);
    Tone tone{1000, 0.5};
    std::vector<float> captured;
    const std::size_t block = 480;
    auto toneIn = [&](std::span<const float> b) { return toneAmplitude(b, 1000, 48000) > 0.1; };
    ASSERT_TRUE(pumpUntil(audio, tone, captured, [&] {
        return captured.size() > block && toneIn(std::span(captured).last(block));
    }));
    // The buffer (nearly) full, then stopped.
    ASSERT_TRUE(pumpUntil(audio, tone, captured, [&] { return audioPlaybackQueued(audio) > audio.playbackBuffer * 3 / 4; }));
    const int queued = audioPlaybackQueued(audio);
    EXPECT_GT(queued, audio.playbackBuffer / 2);
    audioStopPlayback(audio);
    EXPECT_EQ(audioPlaybackQueued(audio), 0);
    EXPECT_EQ(audioPlaybackRoom(audio), 0);
    std::size_t taken = 1;
    EXPECT_EQ(audioWrite(audio, tone.next(480, 48000), taken), 0);
    EXPECT_EQ(taken, 0u);
    // What still comes back is what had reached the server, never all that was queued: what
    // the stop failed to drop would follow it without a gap, so a buffer's length of quiet ends it.
    const std::size_t stoppedAt = captured.size();
    std::size_t toneAfter = 0, quiet = 0;
    for (std::size_t at = stoppedAt; quiet < static_cast<std::size_t>(audio.playbackBuffer);) {
        ASSERT_TRUE(pumpUntil(audio, tone, captured, [&] { return captured.size() >= at + block; }));
        const bool loud = toneIn(std::span(captured).subspan(at, block));
        toneAfter += loud ? block : 0;
        quiet = loud ? 0 : quiet + block;
        at += block;
    }
    EXPECT_LT(static_cast<int>(toneAfter), queued) << "tone heard after the stop: " << toneAfter;
    // And it plays again.
    ASSERT_EQ(audioStartPlayback(audio), 0);
    const std::size_t restarted = captured.size();
    EXPECT_TRUE(pumpUntil(audio, tone, captured, [&] {
        return captured.size() > restarted + block && toneIn(std::span(captured).last(block));
    }));
}

TEST_F(AudioDeviceTest, TheRateAskedForIsGranted) {
    for (const int rate : {8000, 11025, 44100, 48000}) {
        ASSERT_EQ(audioOpen(audio, "pulse", rate), 0) << rate;
        EXPECT_EQ(audio.rate, rate);
        audioClose(audio);
    }
}

TEST_F(AudioDeviceTest, ADeviceThatVanishesFailsEveryCallWithoutHanging) {
    ASSERT_EQ(audioOpen(audio, "pulse", 48000), 0);
    ASSERT_EQ(audioStartPlayback(audio), 0);
    std::vector<float> captured;
    ASSERT_EQ(audioRead(audio, captured), 0);
    server.daemon.stop();
    Failure readFailure = 0;
    // The server is gone, so the wait cannot pace itself on it.
    ASSERT_TRUE(waitFor([&] { return (readFailure = audioRead(audio, captured)) != 0; }, 5000));
    EXPECT_EQ(readFailure, ENODEV) << audioFailureText(readFailure);
    std::size_t taken = 0;
    const std::vector<float> samples(4800, 0.1f);
    Failure writeFailure = 0;
    for (int i = 0; i < 100 && writeFailure == 0; ++i) writeFailure = audioWrite(audio, samples, taken);
    EXPECT_NE(writeFailure, 0);
    audioStopPlayback(audio);
    audioClose(audio);
    EXPECT_EQ(audioRead(audio, captured), ENODEV);
}

struct OpenFailure {
    const char* pcm;
    int rate;
    const char* words;  // in the operator's text
};

TEST_F(AudioDeviceTest, WhatCannotOpenSaysWhy) {
    const OpenFailure cases[] = {
        {"nosuchdevice", 48000, "no such audio device"},
        {"hw:CARD=NoSuchCard,DEV=0", 48000, "no such audio device"},
        {"pulse", 0, "sample rate"},
    };
    for (const OpenFailure& c : cases) {
        const Failure err = audioOpen(audio, c.pcm, c.rate);
        EXPECT_NE(err, 0) << c.pcm;
        EXPECT_NE(audioFailureText(err).find(c.words), std::string::npos) << c.pcm << ": " << audioFailureText(err);
        EXPECT_EQ(audio.capture, nullptr);
        EXPECT_EQ(audio.playback, nullptr);
    }
    // The server gone: the "pulse" device cannot connect.
    server.daemon.stop();
    const Failure err = audioOpen(audio, "pulse", 48000);
    EXPECT_NE(err, 0);
    EXPECT_FALSE(audioFailureText(err).empty());
}

long long fakeNow = 0;
long long fakeClock() { return fakeNow; }

// "null" makes and takes samples as fast as they are asked for: paced by the clock, each read
// brings what the time gone by brought, and the playback plays at real time (alarm: a read
// that never returns fails the test).
TEST(AudioDevice, ADeviceWithoutAClockRunsAtRealTime) {
    AudioDevice audio;
    fakeNow = 0;
    audio.nowMs = fakeClock;
    const Failure err = audioOpen(audio, "null", 48000);
    if (err == ENOENT) GTEST_SKIP() << "no \"null\" device in this ALSA";
    ASSERT_EQ(err, 0) << audioFailureText(err);
    alarm(10);
    std::vector<float> captured;
    ASSERT_EQ(audioStartPlayback(audio), 0);
    const std::vector<float> tones(4800, 0.25f);
    std::size_t written = 0;
    for (int tick = 0; tick < 100; ++tick) {
        fakeNow += 20;
        const std::size_t before = captured.size();
        ASSERT_EQ(audioRead(audio, captured), 0);
        EXPECT_LE(captured.size() - before, static_cast<std::size_t>(audio.captureBuffer));
        std::size_t taken = 0;
        ASSERT_EQ(audioWrite(audio, tones, taken), 0);
        written += taken;
    }
    alarm(0);
    const double seconds = 2.0;
    EXPECT_NEAR(static_cast<double>(captured.size()), seconds * audio.rate, 0.02 * seconds * audio.rate);
    const double played = static_cast<double>(written) - audioPlaybackQueued(audio);
    EXPECT_NEAR(played, seconds * audio.rate, 0.02 * seconds * audio.rate);
    audioClose(audio);
}

TEST(AudioDevice, ClosedOrNeverOpenedRefusesQuietly) {
    AudioDevice audio;
    audioClose(audio);
    std::vector<float> captured;
    std::size_t taken = 1;
    EXPECT_EQ(audioRead(audio, captured), ENODEV);
    EXPECT_EQ(audioWrite(audio, std::vector<float>(10), taken), ENODEV);
    EXPECT_EQ(taken, 0u);
    EXPECT_EQ(audioStartPlayback(audio), ENODEV);
    EXPECT_EQ(audioPlaybackRoom(audio), 0);
    EXPECT_EQ(audioPlaybackQueued(audio), 0);
    audioStopPlayback(audio);
    audioClose(audio);
}

// What is listed opens now: the sound server while it runs, and nothing of it once it ends.
TEST_F(AudioDeviceTest, TheListNamesTheSoundServerForBothDirections) {
    std::vector<AudioDeviceName> names;
    ASSERT_EQ(listAudioDevices(names), 0);
    bool pulse = false;
    for (const AudioDeviceName& n : names) {
        EXPECT_NE(n.name, "null");
        EXPECT_TRUE(n.capture || n.playback) << n.name;
        EXPECT_EQ(n.description.find('\n'), std::string::npos) << n.name;
        if (n.name == "pulse") pulse = n.capture && n.playback && !n.description.empty();
    }
    EXPECT_TRUE(pulse) << "ALSA's pulse plugin (libasound2-plugins) lists \"pulse\"";
    server.daemon.stop();
    ASSERT_EQ(listAudioDevices(names), 0);
    for (const AudioDeviceName& n : names) EXPECT_NE(n.name, "pulse") << "no server to open";
}

}  // namespace
