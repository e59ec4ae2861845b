// The line of tones behind COM1, on files, with a clock of its own: what is written comes out
// of OUT as tones, what IN holds comes in as bytes with the serial line's marks.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <csignal>
#include <numbers>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "host/wavfile.h"
#include "line/baudot.h"
#include "pc/pchost.h"
#include "testfiles.h"
#include "testsignals.h"
#include "tu/afsk.h"
#include "tu/audioline.h"

namespace {

long long fakeNow = 0;
long long fakeClock() { return fakeNow; }
void fakePause(int ms) { fakeNow += ms; }

constexpr int rate = 8000;
const SerialSetting baudot60{.divisor = 2534, .dataBits = 5, .parity = Parity::None, .stopBits = 2};
const SerialSetting ascii110{.divisor = 1047, .dataBits = 8, .parity = Parity::None, .stopBits = 1};

AfskParams paramsOf(const SerialSetting& s, double mark = 2125) {
    return AfskParams{.sampleRate = rate, .baud = 115200.0 / s.divisor, .mark = mark,
                      .dataElements = s.dataBits + (s.parity == Parity::None ? 0 : 1),
                      .stopElements = s.stopBits == 1 ? 1 : s.dataBits == 5 ? 1.5 : 2};
}

struct AudioLineTest : ::testing::Test {
    TempFolder folder;
    AudioLine line;

    void SetUp() override {
        ASSERT_TRUE(folder.ready());
        fakeNow = 1000;
        line.nowMs = fakeClock;
        line.pause = fakePause;
    }
    void TearDown() override { audioLineClose(line); }

    std::string device(const std::vector<float>& in, bool out = true) {
        EXPECT_EQ(writeRecording(folder.file("in.wav"), in, rate), 0);
        return "wav:" + folder.file("in.wav") + (out ? "," + folder.file("out.wav") : "");
    }
    void open(const std::vector<float>& in, const SerialSetting& s, bool out = true) {
        ASSERT_EQ(audioLineOpen(line, device(in, out)), 0) << audioLineOpenFailureText(line, audioLineUnusable);
        fakeNow += 3000;  // in the menu: IN waits for the line's first use
        RateMethod method = RateMethod::NoRate;
        ASSERT_EQ(audioLineApply(line, s, method), 0);
        EXPECT_EQ(method, RateMethod::Standard);
        audioLineFlushInput(line);  // as the UART's open does
    }
    // Time goes on in the timer's ticks; what comes in meanwhile.
    std::vector<LineCharacter> hear(int ms) {
        std::vector<LineCharacter> characters;
        for (int t = 0; t < ms; t += audioPumpMs) {
            fakeNow += audioPumpMs;
            LineCharacter chunk[256];
            std::size_t got = 0;
            EXPECT_EQ(audioLineRead(line, chunk, std::size(chunk), got), 0);
            characters.insert(characters.end(), chunk, chunk + got);
        }
        return characters;
    }
    // ... their bytes, none of them damaged.
    std::vector<std::uint8_t> run(int ms) {
        std::vector<std::uint8_t> bytes;
        for (const LineCharacter& c : hear(ms)) {
            EXPECT_FALSE(c.framingError || c.isBreak) << int{c.byte};
            bytes.push_back(c.byte);
        }
        return bytes;
    }
    // Writes all of `bytes` as the UART does, taking what fits while time goes on.
    void send(const std::vector<std::uint8_t>& bytes) {
        for (std::size_t done = 0; done < bytes.size();) {
            std::size_t taken = 0;
            ASSERT_EQ(audioLineWrite(line, bytes.data() + done, bytes.size() - done, taken), 0);
            done += taken;
            if (taken == 0) run(audioPumpMs);
        }
    }
    std::vector<AfskCharacter> sent(const SerialSetting& s) {
        audioLineClose(line);
        Recording out;
        EXPECT_EQ(readRecording(folder.file("out.wav"), out), 0);
        AfskDemodulator d = createDemodulator(paramsOf(s));
        std::vector<AfskCharacter> characters;
        demodulate(d, out.samples, characters);
        return characters;
    }
};

std::vector<float> silence(double seconds) { return std::vector<float>(static_cast<std::size_t>(seconds * rate), 0.0f); }

TEST_F(AudioLineTest, WrittenBaudotComesOutOfOutAsTonesAndDecodes) {
    open(silence(0.5), baudot60);
    audioLineSetRts(line, true);
    bool figures = false;
    std::vector<std::uint8_t> codes{LTRS};
    for (const char c : std::string("RYRY DE TEST 599"))
        for (const std::uint8_t code : encodeBaudot(static_cast<std::uint8_t>(c), figures)) codes.push_back(code);
    send(codes);
    int queued = 0;
    ASSERT_EQ(audioLineQueued(line, queued), 0);
    EXPECT_GT(queued, 0);
    EXPECT_LE(queued, audioSendLimit);
    ASSERT_EQ(audioLineDrain(line), 0);
    ASSERT_EQ(audioLineQueued(line, queued), 0);
    EXPECT_EQ(queued, 0);
    audioLineSetRts(line, false);
    std::vector<std::uint8_t> decoded;
    for (const AfskCharacter& c : sent(baudot60)) {
        EXPECT_FALSE(c.framingError);
        decoded.push_back(static_cast<std::uint8_t>(c.bits));
    }
    EXPECT_EQ(decoded, codes);
}

// The elements on the wire: data LSB first, the parity computed, the stop elements.
TEST_F(AudioLineTest, FramesCharactersWithTheSettingsParity) {
    struct Case {
        SerialSetting setting;
        std::uint8_t byte;
        std::uint16_t elements;  // data and parity, as the demodulator sees them
    };
    const Case cases[] = {
        {{1047, 7, Parity::Even, 1}, 'A', 'A'},           // 0x41: two ones, even already
        {{1047, 7, Parity::Even, 1}, 'C', 'C' | 0x80},    // three ones
        {{1047, 7, Parity::Odd, 1}, 'A', 'A' | 0x80},
        {{1047, 7, Parity::Mark, 2}, 'C', 'C' | 0x80},
        {{768, 7, Parity::Space, 1}, 0xC3, 'C'},          // bit 7 is not sent with 7 data bits
        {{1047, 8, Parity::None, 1}, 0xFF, 0xFF},
        {baudot60, 0x3F, 0x1F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.byte);
        open(silence(0.2), c.setting);
        audioLineSetRts(line, true);
        send({c.byte, c.byte});
        ASSERT_EQ(audioLineDrain(line), 0);
        run(200);  // idle mark after it, as the close's pause gives
        const std::vector<AfskCharacter> got = sent(c.setting);
        ASSERT_EQ(got.size(), 2u);
        EXPECT_EQ(got[0].bits, c.elements);
        EXPECT_FALSE(got[1].framingError);
    }
}

// Start element, the data elements and the stop elements of mark, each `elements` long.
void keyCharacter(AfskModulator& m, std::uint16_t bits, int dataElements, double stop, std::vector<float>& out) {
    modulateElements(m, false, 1, out);
    for (int k = 0; k < dataElements; ++k) modulateElements(m, (bits >> k & 1) != 0, 1, out);
    modulateElements(m, stop > 0, stop > 0 ? stop : 1, out);
}

TEST_F(AudioLineTest, ReceivedCharactersComeWithTheirFramingFlags) {
    AfskModulator m = createModulator(paramsOf(ascii110));
    std::vector<float> in;
    modulateIdle(m, 0.3, in);
    keyCharacter(m, 'A', 8, 1, in);
    modulateIdle(m, 0.05, in);
    keyCharacter(m, 0xFF, 8, 1, in);
    modulateIdle(m, 0.05, in);
    keyCharacter(m, 'B', 8, 0, in);  // its stop element is space: a framing error
    modulateIdle(m, 0.1, in);
    modulateElements(m, false, 20, in);  // space for two whole characters: a break
    modulateIdle(m, 0.1, in);
    keyCharacter(m, 'Z', 8, 1, in);
    modulateIdle(m, 0.3, in);
    open(in, ascii110);
    std::vector<LineCharacter> heard = hear(static_cast<int>(in.size() * 1000 / rate) + 200);
    ASSERT_EQ(heard.size(), 5u);
    EXPECT_TRUE(heard[3].isBreak);
    heard[3].framingError = false;  // a break's stop element is space too: either way
    EXPECT_EQ(heard, (std::vector<LineCharacter>{{'A'}, {0xFF}, {.byte = 'B', .framingError = true},
                                                 {.byte = 0, .isBreak = true}, {'Z'}}));
    EXPECT_TRUE(run(500).empty());  // after IN's end, silence
}

// Live, the line copies what --decode copies from the same audio: a weak signal, and the
// band noise after it, where nothing more is to print.
TEST_F(AudioLineTest, CopiesWhatTheFileDecoderCopies) {
    AfskParams p = paramsOf(baudot60);
    p.level = 0.05;  // the noise well within full scale
    AfskModulator m = createModulator(p);
    std::vector<float> in;
    modulateIdle(m, 1, in);
    bool figures = false;
    std::vector<std::uint8_t> sent;
    for (int i = 0; i < 4; ++i)
        for (const char c : std::string("CQ CQ DE DL1ABC DL1ABC K 599 0042\r\n"))
            for (const std::uint8_t code : encodeBaudot(static_cast<std::uint8_t>(c), figures)) {
                modulateCode(m, code, in);
                sent.push_back(code);
            }
    modulateIdle(m, 0.2, in);
    in.resize(in.size() + 60 * rate, 0.0f);
    addWhiteNoise(in, rate, p.level, -8, 5);
    AfskDemodulator d = createDemodulator(p);
    std::vector<AfskCharacter> whole;
    demodulate(d, in, whole);
    std::vector<std::uint8_t> expected;
    for (const AfskCharacter& c : whole)
        if (!c.framingError) expected.push_back(static_cast<std::uint8_t>(c.bits));
    ASSERT_GT(expected.size(), 100u);
    open(in, baudot60);
    std::vector<std::uint8_t> live;
    for (const LineCharacter& c : hear(static_cast<int>(in.size() * 1000 / rate) + 500))
        if (!c.framingError && !c.isBreak) live.push_back(c.byte);
    EXPECT_EQ(live, expected);
    EXPECT_LE(differences(live, sent), 4);  // and nothing from the noise after it
}

TEST_F(AudioLineTest, BitsAboveTheDataBitsAreMaskedOff) {
    const SerialSetting ascii7{1047, 7, Parity::Mark, 2};
    AfskModulator m = createModulator(paramsOf(ascii7));
    std::vector<float> in;
    modulateIdle(m, 0.3, in);
    keyCharacter(m, 'K' | 0x80, 8, 2, in);  // the parity element is not data
    modulateIdle(m, 0.3, in);
    open(in, ascii7);
    EXPECT_EQ(run(static_cast<int>(in.size() * 1000 / rate) + 200), (std::vector<std::uint8_t>{'K'}));
}

std::vector<float> twoBursts() {
    AfskModulator m = createModulator(paramsOf(baudot60));
    std::vector<float> in;
    modulateIdle(m, 0.3, in);
    for (int i = 0; i < 4; ++i) modulateCode(m, 0x0A, in);
    modulateIdle(m, 2.0, in);
    for (int i = 0; i < 2; ++i) modulateCode(m, 0x15, in);
    modulateIdle(m, 0.3, in);
    return in;
}

TEST_F(AudioLineTest, WhatArrivedBeforeFlushInputIsDropped) {
    open(twoBursts(), baudot60);
    int queued = 0;
    for (int t = 0; t < 1500; t += audioPumpMs) {  // heard, not read
        fakeNow += audioPumpMs;
        ASSERT_EQ(audioLineQueued(line, queued), 0);
    }
    audioLineFlushInput(line);
    EXPECT_EQ(run(3000), (std::vector<std::uint8_t>{0x15, 0x15}));
}

// A minute stopped (SIGSTOP), or closed: IN waits, and is heard on from where it was.
TEST_F(AudioLineTest, NothingOfInIsSkippedWhileNobodyListens) {
    open(twoBursts(), baudot60);
    std::vector<std::uint8_t> bytes = run(500);
    fakeNow += 60'000;
    const std::vector<std::uint8_t> after = run(4000);
    bytes.insert(bytes.end(), after.begin(), after.end());
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{0x0A, 0x0A, 0x0A, 0x0A, 0x15, 0x15}));
}

TEST_F(AudioLineTest, RefusesRatesTheTonesCannotCarry) {
    struct Case {
        double shift;
        SerialSetting setting;
        Failure expected;
    };
    const Case cases[] = {
        {170, {384, 7, Parity::Mark, 1}, failureTonesTooClose},  // 300 baud on 170 Hz
        {850, {384, 7, Parity::Mark, 1}, 0},
        {170, {768, 7, Parity::Mark, 1}, 0},                     // 150 baud
        {170, {2024, 5, Parity::None, 2}, 0},                    // 75 wpm
        {170, {1047, 9, Parity::None, 1}, EINVAL},
        {170, {0, 8, Parity::None, 1}, EINVAL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting.divisor);
        line.options.tones.shift = c.shift;
        ASSERT_EQ(audioLineOpen(line, device(silence(0.1))), 0);
        RateMethod method = RateMethod::NoRate;
        EXPECT_EQ(audioLineApply(line, c.setting, method), c.expected);
        audioLineClose(line);
    }
}

TEST_F(AudioLineTest, OpenSaysWhyADeviceCannotBeUsed) {
    ASSERT_TRUE(writeBytes(folder.file("text.wav"), "not a recording at all"));
    struct Case {
        std::string device;
        std::string words;
    };
    const Case cases[] = {
        {"wav:" + folder.file("missing.wav"), "missing.wav: No such file or directory"},
        {"wav:" + folder.file("text.wav"), "text.wav: "},
        {"wav:", "no recording"},
        {"wav:" + folder.file("text.wav") + "," + folder.file("text.wav"), "cannot also be written"},
        {"audio:", "no sound card"},
        {"wav:" + folder.file("text.wav") + "," + folder.file("no/such/out.wav"), "text.wav"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        EXPECT_EQ(audioLineOpen(line, c.device), audioLineUnusable);
        EXPECT_NE(std::string(audioLineOpenFailureText(line, audioLineUnusable)).find(c.words), std::string::npos)
            << audioLineOpenFailureText(line, audioLineUnusable);
    }
    // Tones above half of IN's sample rate.
    line.options.tones.mark = 3900;
    EXPECT_EQ(audioLineOpen(line, device(silence(0.1))), audioLineUnusable);
    EXPECT_NE(std::string(audioLineOpenFailureText(line, audioLineUnusable)).find("sample rate"), std::string::npos);
    EXPECT_EQ(audioLineOpenFailureText(line, ENOENT), nullptr);
}

// OUT is truncated when opened: never when it is IN by another name. A FIFO would hold the
// open until its other end came: refused at once (alarm: a hang fails the test).
TEST_F(AudioLineTest, InUnderAnotherNameOrAFifoIsRefusedAndInIsKept) {
    const std::string in = folder.file("in.wav");
    ASSERT_EQ(writeRecording(in, silence(0.2), rate), 0);
    const std::string kept = readBytes(in);
    ASSERT_EQ(link(in.c_str(), folder.file("hard.wav").c_str()), 0);
    ASSERT_EQ(symlink(in.c_str(), folder.file("soft.wav").c_str()), 0);
    ASSERT_EQ(mkfifo(folder.file("fifo.wav").c_str(), 0600), 0);
    const struct {
        std::string names, words;
    } cases[] = {
        {in + "," + folder.path + "/./in.wav", "cannot also be written"},
        {in + "," + folder.file("hard.wav"), "hard.wav: the recording heard cannot also be written"},
        {in + "," + folder.file("soft.wav"), "soft.wav: the recording heard cannot also be written"},
        {folder.file("soft.wav") + "," + in, "cannot also be written"},
        {folder.file("fifo.wav"), "fifo.wav: a FIFO, not a file"},
        {in + "," + folder.file("fifo.wav"), "fifo.wav: a FIFO, not a file"},
    };
    alarm(10);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.names);
        EXPECT_EQ(audioLineOpen(line, "wav:" + c.names), audioLineUnusable);
        EXPECT_NE(std::string(audioLineOpenFailureText(line, audioLineUnusable)).find(c.words), std::string::npos)
            << audioLineOpenFailureText(line, audioLineUnusable);
        EXPECT_EQ(readBytes(in), kept);
    }
    alarm(0);
}

TEST_F(AudioLineTest, AnOutThatCannotBeCreatedIsRefused) {
    EXPECT_EQ(audioLineOpen(line, device(silence(0.1), false) + "," + folder.file("no/such/out.wav")),
              audioLineUnusable);
    EXPECT_NE(std::string(audioLineOpenFailureText(line, audioLineUnusable)).find("out.wav: No such file"), std::string::npos);
}

TEST_F(AudioLineTest, FlushOutputDropsEverythingAtOnce) {
    open(silence(0.5), baudot60);
    audioLineSetRts(line, true);
    send(std::vector<std::uint8_t>(audioSendLimit, 0x0A));
    run(200);  // the first character is on its way
    audioLineFlushOutput(line);
    int queued = -1;
    ASSERT_EQ(audioLineQueued(line, queued), 0);
    EXPECT_EQ(queued, 0);
    run(2000);  // idle mark, still keyed
    audioLineSetRts(line, false);
    EXPECT_LE(sent(baudot60).size(), 1u);
}

TEST_F(AudioLineTest, TheTimeOutDropsPttOnceAndSendsNothingMore) {
    line.options.txTimeoutSeconds = 2;
    open(silence(0.5), baudot60);
    audioLineSetRts(line, true);
    EXPECT_TRUE(line.ptt.on);
    run(1900);
    std::string text;
    bool stop = false;
    EXPECT_FALSE(audioLineNotice(line, text, stop));
    run(200);
    EXPECT_FALSE(line.ptt.on);
    ASSERT_TRUE(audioLineNotice(line, text, stop));
    EXPECT_EQ(text, "Transmit time-out: PTT dropped after 2 s");
    EXPECT_TRUE(stop);
    EXPECT_FALSE(audioLineNotice(line, text, stop));
    send({0x0A, 0x0A});
    int queued = -1;
    ASSERT_EQ(audioLineQueued(line, queued), 0);
    EXPECT_EQ(queued, 0);
    // Keyed anew, the clock starts again.
    audioLineSetRts(line, false);
    audioLineSetRts(line, true);
    EXPECT_TRUE(line.ptt.on);
    run(1000);
    EXPECT_FALSE(audioLineNotice(line, text, stop));
    EXPECT_TRUE(sent(baudot60).empty());
}

// A playback that has begun (taken more than it holds) and then neither takes nor plays audio
// for a second while it holds some, or refuses what it is offered, has stalled; one that
// holds its first fill may take a little longer to begin; one given nothing more has not.
TEST(TransmitWatch, APlaybackThatTakesNoAudioForASecondHasStalled) {
    struct Step {
        long long atMs;
        std::int64_t taken, held;
        bool refused, stalled;
    };
    const struct {
        const char* what;
        std::vector<Step> steps;
    } cases[] = {
        {"playing", {{20, 7200, 7200, true, false}, {60, 9000, 7200, true, false}, {1100, 9000, 5400, true, false},
                     {2200, 50000, 7200, true, false}}},
        {"stuck once begun", {{20, 7200, 7200, true, false}, {60, 9000, 7200, true, false},
                              {1059, 9000, 7200, true, false}, {1060, 9000, 7200, true, true}}},
        {"refusing, holding nothing", {{20, 7200, 7200, false, false}, {40, 9000, 0, true, false},
                                       {1040, 9000, 0, true, true}}},
        {"a slow start", {{20, 4800, 4800, true, false}, {40, 7200, 7200, true, false}, {2500, 7200, 7200, true, false},
                          {2600, 9000, 7200, true, false}}},
        {"never begun", {{20, 7200, 7200, true, false}, {3019, 7200, 7200, true, false}, {3020, 7200, 7200, true, true}}},
        {"given nothing", {{20, 7200, 7200, false, false}, {40, 9000, 0, false, false}, {5000, 9000, 0, false, false}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TransmitWatch w;
        watchPlayback(w, 7200, 0);
        for (const Step& s : c.steps)
            EXPECT_EQ(playbackStalled(w, s.taken, s.held, s.refused, s.atMs), s.stalled) << s.atMs;
    }
}

// PTT that fails (a rig daemon gone) is told once; reception goes on, and a keying that
// failed leaves transmit mode, an unkeying that failed does not need to.
TEST_F(AudioLineTest, APttThatFailsIsToldAndTheLineGoesOn) {
    AfskModulator m = createModulator(paramsOf(baudot60));
    std::vector<float> in;
    modulateIdle(m, 3, in);
    for (int i = 0; i < 4; ++i) modulateCode(m, 0x0A, in);
    modulateIdle(m, 3, in);
    open(in, baudot60);
    line.ptt.spec.method = PttMethod::Rigctld;
    line.ptt.spec.host = "127.0.0.1";
    line.ptt.spec.port = 1;  // nothing listens
    std::string text;
    bool stop = false;
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on);
        audioLineSetRts(line, on);
        ASSERT_TRUE(audioLineNotice(line, text, stop));
        EXPECT_TRUE(text.starts_with("PTT through rigctld at 127.0.0.1:1")) << text;
        EXPECT_EQ(stop, on);
        EXPECT_EQ(text.ends_with("(the transmitter may still be keyed)"), !on) << text;
    }
    std::vector<std::uint8_t> bytes = run(6000);
    std::erase(bytes, 0x1F);  // whatever noise the start made of LTRS
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{0x0A, 0x0A, 0x0A, 0x0A}));
}

TEST_F(AudioLineTest, RetuneMovesBothTones) {
    open(silence(0.5), baudot60);
    run(300);  // a quarter second heard: the spectrum has its first block
    audioLineRetune(line, 10);
    LineTuning t;
    ASSERT_TRUE(audioLineTuning(line, t));
    EXPECT_DOUBLE_EQ(t.markHz - t.offsetHz, 2135);
    EXPECT_DOUBLE_EQ(t.spaceHz - t.offsetHz, 2305);
    std::array<float, 256> db{};
    double lowHz = 0, highHz = 0;
    EXPECT_GT(audioLineSpectrum(line, db.data(), 256, lowHz, highHz), 0);
    EXPECT_LE(lowHz, t.markHz - 300);
    EXPECT_GE(highHz, t.spaceHz + 300);
    audioLineSetRts(line, true);
    send({0x0A});
    ASSERT_EQ(audioLineDrain(line), 0);
    run(300);  // keyed a little after it, as the transmitter unkeys
    audioLineClose(line);
    Recording out;
    ASSERT_EQ(readRecording(folder.file("out.wav"), out), 0);
    AfskDemodulator d = createDemodulator(paramsOf(baudot60, 2135));
    std::vector<std::uint8_t> codes;
    demodulate(d, out.samples, codes);
    EXPECT_EQ(codes, std::vector<std::uint8_t>{0x0A});
}

TEST_F(AudioLineTest, TheSpectrumShowsTheToneHeard) {
    AfskModulator m = createModulator(paramsOf(baudot60));
    std::vector<float> in;
    modulateIdle(m, 2, in);  // mark alone
    open(in, baudot60);
    run(1000);
    std::array<float, 256> db{};
    double lowHz = 0, highHz = 0;
    const int bins = audioLineSpectrum(line, db.data(), 256, lowHz, highHz);
    ASSERT_GT(bins, 1);
    EXPECT_LE(audioLineSpectrum(line, db.data(), 8, lowHz, highHz), 8) << "no more than the room given";
    ASSERT_EQ(audioLineSpectrum(line, db.data(), 256, lowHz, highHz), bins);
    int loudest = 0;
    for (int b = 1; b < bins; ++b)
        if (db[static_cast<std::size_t>(b)] > db[static_cast<std::size_t>(loudest)]) loudest = b;
    const double hz = lowHz + (highHz - lowHz) * loudest / (bins - 1);
    EXPECT_NEAR(hz, 2125, 10);
    EXPECT_NEAR(db[static_cast<std::size_t>(loudest)], -6, 1.5);  // the modulator's half scale
}

// The emulated PC runs a line of tones for a wav: device, and turns the time-out into the
// emergency stop with the operator's message.
TEST(AudioLinePc, TheTimeOutStopsTransmitAsTheStopKeyDoes) {
    TempFolder folder;
    ASSERT_TRUE(folder.ready());
    ASSERT_EQ(writeRecording(folder.file("in.wav"), silence(0.5), rate), 0);
    Pc pc;
    pc.com.device = "wav:" + folder.file("in.wav");
    AudioLineOptions options;
    options.txTimeoutSeconds = 1;
    pcSetAudioLine(pc, options);
    fakeNow = 0;
    pc.host->audio.nowMs = fakeClock;
    ASSERT_EQ(pcStartLine(pc), 0);
    ASSERT_EQ(comOpen(pc.com, "COM1:110,N,5,2,CS0,DS0,CD0"), 0) << pc.com.failureReport;
    EXPECT_TRUE(pc.host->audio.ptt.on);
    keyboardArmStop(pc.keyboard, true);
    fakeNow += 1100;
    for (int ticks = 0; ticks < 50 && !pc.keyboard.stopRequested; ++ticks) waitForEvent(pc, 100);
    EXPECT_TRUE(pc.keyboard.stopRequested);
    EXPECT_FALSE(pc.host->audio.ptt.on);
    EXPECT_EQ(comTakeMessage(pc.com), "Transmit time-out: PTT dropped after 1 s");
    comShutdown(pc.com);
}

}  // namespace

// Each open passes through other framings before the program's own; a change of speed keeps
// the signal the AFC had found, and so does the next open.
TEST_F(AudioLineTest, TheAfcKeepsTheSignalAcrossSettings) {
    const SerialSetting baudot75{.divisor = 2024, .dataBits = 5, .parity = Parity::None, .stopBits = 2};
    AfskModulator m = createModulator(paramsOf(baudot60, 2125 + 40));
    std::vector<float> in;
    modulateIdle(m, 0.3, in);
    for (int i = 0; i < 60; ++i) modulateCode(m, i % 2 == 0 ? 0x0A : 0x15, in);  // RYRY
    modulateIdle(m, 10, in);
    open(in, baudot60);
    run(8000);
    LineTuning t;
    ASSERT_TRUE(audioLineTuning(line, t));
    ASSERT_NEAR(t.offsetHz, 40, 5);
    for (const SerialSetting& s : {ascii110, baudot75, ascii110, baudot60}) {
        RateMethod method = RateMethod::NoRate;
        ASSERT_EQ(audioLineApply(line, s, method), 0);
        audioLineFlushInput(line);
        run(100);
    }
    ASSERT_TRUE(audioLineTuning(line, t));
    EXPECT_NEAR(t.offsetHz, 40, 5);
}

// The amplitude of the `hz` component of `samples` (Goertzel).
double toneAmplitude(std::span<const float> samples, double hz) {
    const double w = 2 * std::numbers::pi * hz / rate;
    double s1 = 0, s2 = 0;
    for (const float x : samples) {
        const double s0 = static_cast<double>(x) + 2 * std::cos(w) * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return 2 * std::sqrt(std::max(0.0, s1 * s1 + s2 * s2 - 2 * std::cos(w) * s1 * s2)) / static_cast<double>(samples.size());
}

// The station copied 40 Hz above the set tones: keyed, the line answers on its tones, held
// while keyed; with --tx-follows off (or the AFC off), on the set tones.
TEST_F(AudioLineTest, TheTonesSentStandWhereTheAfcFoundTheStation) {
    for (const bool follows : {true, false}) {
        SCOPED_TRACE(follows);
        line.options.txFollows = follows;
        AfskModulator m = createModulator(paramsOf(baudot60, 2125 + 40));
        std::vector<float> in;
        modulateIdle(m, 0.3, in);
        for (int i = 0; i < 40; ++i) modulateCode(m, i % 2 == 0 ? 0x0A : 0x15, in);
        modulateIdle(m, 3, in);
        open(in, baudot60);
        run(8000);
        LineTuning t;
        ASSERT_TRUE(audioLineTuning(line, t));
        ASSERT_NEAR(t.offsetHz, 40, 5);
        audioLineSetRts(line, true);
        run(1000);  // the idle mark
        audioLineSetRts(line, false);
        audioLineClose(line);
        Recording out;
        ASSERT_EQ(readRecording(folder.file("out.wav"), out), 0);
        ASSERT_GT(out.samples.size(), 4000u);
        const double station = toneAmplitude(out.samples, 2165), set = toneAmplitude(out.samples, 2125);
        EXPECT_GT(follows ? station : set, 4 * (follows ? set : station)) << station << " " << set;
    }
}
