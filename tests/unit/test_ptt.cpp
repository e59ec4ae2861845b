// Push-to-talk: the --ptt text, the rig-control library's dummy rig, and a real rig daemon
// (its dummy rig, keyed by its own command) checked from outside with the library's client.
#include <gtest/gtest.h>

#include "testdaemon.h"
#include "testfiles.h"
#include "testpty.h"

#include <arpa/inet.h>
#include <cstdio>
#include <hamlib/rig.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include "host/ptt.h"
#include "host/wavfile.h"
#include "tu/audioline.h"

namespace {

struct Accepted {
    const char* text;
    PttMethod method;
    const char* device;
    int model, baud;
    const char* host;
    int port;
};

TEST(PttSpec, TheFormsAccepted) {
    const Accepted cases[] = {
        {"vox", PttMethod::Vox, "", 0, 0, "localhost", 4532},
        {"rts:/dev/ttyUSB0", PttMethod::Rts, "/dev/ttyUSB0", 0, 0, "localhost", 4532},
        {"dtr:/dev/ttyS1", PttMethod::Dtr, "/dev/ttyS1", 0, 0, "localhost", 4532},
        {"cat:1:/dev/ttyUSB1", PttMethod::Cat, "/dev/ttyUSB1", 1, 0, "localhost", 4532},
        {"cat:1:/dev/ttyUSB1:19200", PttMethod::Cat, "/dev/ttyUSB1", 1, 19200, "localhost", 4532},
        // A port named by its place holds colons of its own.
        {"cat:1:/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0", PttMethod::Cat,
         "/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0", 1, 0, "localhost", 4532},
        {"cat:1:/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0:9600", PttMethod::Cat,
         "/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0", 1, 9600, "localhost", 4532},
        {"rigctld", PttMethod::Rigctld, "", 0, 0, "localhost", 4532},
        {"rigctld:shack.local:4533", PttMethod::Rigctld, "", 0, 0, "shack.local", 4533},
        {"rigctld:192.168.1.20", PttMethod::Rigctld, "", 0, 0, "192.168.1.20", 4532},
        {"rigctld:[::1]:4600", PttMethod::Rigctld, "", 0, 0, "::1", 4600},
    };
    for (const Accepted& c : cases) {
        PttSpec spec;
        std::string reason;
        ASSERT_TRUE(parsePttSpec(c.text, spec, reason)) << c.text << ": " << reason;
        EXPECT_EQ(spec.method, c.method) << c.text;
        EXPECT_EQ(spec.device, c.device) << c.text;
        EXPECT_EQ(spec.model, c.model) << c.text;
        EXPECT_EQ(spec.baud, c.baud) << c.text;
        EXPECT_EQ(spec.host, c.host) << c.text;
        EXPECT_EQ(spec.port, c.port) << c.text;
    }
}

struct Refused {
    const char* text;
    const char* words;  // in the reason
};

TEST(PttSpec, WhatIsRefusedSaysWhy) {
    const Refused cases[] = {
        {"", "use vox, rts:DEVICE, dtr:DEVICE, cat:MODEL:DEVICE[:BAUD], rigctld or rigctld:HOST:PORT"},
        {"VOX", "is not a way to key"},
        {"vox:1", "is not a way to key"},
        {"rts", "rts needs the serial port"},
        {"dtr:", "dtr needs the serial port"},
        {"cat", "rig model number and a port"},
        {"cat:yaesu:/dev/ttyUSB0", "rig model number and a port"},
        {"cat:1", "rig model number and a port"},
        {"cat:1:", "needs the rig's serial port"},
        {"cat:1:/dev/ttyUSB0:0", "not a serial rate"},
        {"cat:999999:/dev/ttyUSB0", "knows no rig model 999999"},
        {"rigctld:", "needs a host"},
        {"rigctld::4532", "needs a host"},
        {"rigctld:localhost:", "not a TCP port"},
        {"rigctld:localhost:http", "not a TCP port"},
        {"rigctld:localhost:70000", "not a TCP port"},
        {"rigctld:[::1", "bracket"},
        {"serial:/dev/ttyUSB0", "is not a way to key"},
    };
    for (const Refused& c : cases) {
        PttSpec spec;
        spec.model = 77;
        std::string reason;
        EXPECT_FALSE(parsePttSpec(c.text, spec, reason)) << c.text;
        EXPECT_NE(reason.find(c.words), std::string::npos) << c.text << ": " << reason;
        EXPECT_EQ(spec.model, 77) << "untouched: " << c.text;
    }
}

// The port's own modem lines cannot be tried here (a pseudo-terminal has none, and the
// machine's own ports are not ours to touch): what refuses, and why.
TEST(Ptt, AModemLineWhereThereIsNoneIsRefused) {
    Pty pty;
    ASSERT_TRUE(pty.ready());
    struct Case {
        std::string device;
        Failure err;
        const char* words;
    };
    const Case cases[] = {
        {pty.slave, pttNoModemLines, "no RTS or DTR line"},
        {"/dev/null", pttNotASerialPort, "not a serial port"},
        {"/nonexistent/ttyUSB9", ENOENT, "No such file"},
    };
    for (const Case& c : cases) {
        for (const char* kind : {"rts:", "dtr:"}) {
            PttSpec spec;
            std::string reason;
            ASSERT_TRUE(parsePttSpec(kind + c.device, spec, reason));
            PttControl ptt;
            const Failure err = pttOpen(ptt, spec);
            EXPECT_EQ(err, c.err) << kind << c.device;
            const std::string text = pttFailureText(ptt, err);
            EXPECT_NE(text.find(c.words), std::string::npos) << text;
            EXPECT_NE(text.find(c.device), std::string::npos) << text;
            EXPECT_EQ(ptt.fd, -1);
            EXPECT_EQ(pttSet(ptt, true), EBADF) << "never keyed after a failed open";
            pttClose(ptt);
        }
    }
}

// What `body` writes on stderr, where the split screen would be.
std::string stderrOf(const std::function<void()>& body) {
    TempFolder folder;
    const std::string path = folder.file("stderr");
    std::fflush(stderr);
    const int saved = dup(2);
    const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(file, 2);
    close(file);
    body();
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    return readBytes(path);
}

ptt_t rigPtt(const PttControl& ptt) {
    ptt_t state = RIG_PTT_OFF;
    EXPECT_EQ(rig_get_ptt(static_cast<RIG*>(ptt.rig), RIG_VFO_CURR, &state), RIG_OK);
    return state;
}

TEST(Ptt, TheRadiosOwnCommandKeysTheDummyRigQuietly) {
    PttSpec spec;
    std::string reason;
    ASSERT_TRUE(parsePttSpec("cat:1:/dev/null", spec, reason)) << reason;
    PttControl ptt;
    const std::string said = stderrOf([&] {
        ASSERT_EQ(pttOpen(ptt, spec), 0);
        EXPECT_EQ(rigPtt(ptt), RIG_PTT_OFF);
        ASSERT_EQ(pttSet(ptt, true), 0);
        EXPECT_TRUE(ptt.on);
        EXPECT_EQ(rigPtt(ptt), RIG_PTT_ON);
        ASSERT_EQ(pttSet(ptt, false), 0);
        EXPECT_EQ(rigPtt(ptt), RIG_PTT_OFF);
        ASSERT_EQ(pttSet(ptt, false), 0);
        pttService(ptt);  // the dial, read through the library while not keyed
        double hz = 0;
        Sideband sideband = Sideband::dial;
        EXPECT_TRUE(pttDial(ptt, hz, sideband));
        EXPECT_GT(hz, 0);
        ASSERT_EQ(pttSet(ptt, true), 0);
        pttClose(ptt);
    });
    EXPECT_EQ(said, "");
    EXPECT_EQ(ptt.rig, nullptr);
    EXPECT_FALSE(ptt.on);
}

TEST(Ptt, ARigThatDoesNotAnswerFailsTheOpen) {
    Pty pty;  // nobody on the far side
    ASSERT_TRUE(pty.ready());
    PttSpec spec;
    std::string reason;
    ASSERT_TRUE(parsePttSpec("cat:1020:" + pty.slave, spec, reason)) << reason;  // a serial rig
    PttControl ptt;
    ptt.waitBoundMs = 100;  // the library's own timeout half of it
    const Failure err = pttOpen(ptt, spec);
    EXPECT_EQ(err, pttRigRefused);
    EXPECT_NE(pttFailureText(ptt, err).find("timed out"), std::string::npos) << pttFailureText(ptt, err);
    EXPECT_EQ(ptt.rig, nullptr);
}

// A TCP port nobody listens on now.
int freePort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    bind(fd, reinterpret_cast<sockaddr*>(&address), size);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    close(fd);
    return ntohs(address.sin_port);
}

bool listening(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return ok;
}

// The rig daemon with the library's dummy rig, which keys on its own command (-P RIG).
struct RigDaemon {
    TempFolder folder;
    Daemon daemon;
    int port = freePort();

    bool start() {
        return daemon.start({"rigctld", "-m", "1", "-P", "RIG", "-T", "127.0.0.1", "-t", std::to_string(port)}, {},
                            folder.file("log")) &&
               daemon.waitUntil([&] { return listening(port); }, 10000);
    }

    // The PTT as the daemon reports it to a client of its own: "0" or "1". Asked over a
    // connection of its own rather than by the library's client, which takes tens of
    // milliseconds to start.
    std::string ptt() const { return ask("t\n"); }

    // The first line of the daemon's answer to `command`. A daemon just continued may drop a
    // connection unanswered while it catches up: asked again then, for a few seconds.
    std::string ask(std::string_view command) const {
        for (int tries = 0; tries < 250; ++tries) {
            if (std::string answer = askOnce(command); !answer.empty()) return answer;
            poll(nullptr, 0, 20);
        }
        return "";
    }

    std::string askOnce(std::string_view command) const {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        std::string out;
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            write(fd, command.data(), command.size()) == static_cast<ssize_t>(command.size())) {
            char c = 0;
            pollfd entry{fd, POLLIN, 0};
            while (poll(&entry, 1, 5000) == 1 && read(fd, &c, 1) == 1 && c != '\n') out += c;
        }
        close(fd);
        return out;
    }
};

long long fakeNow = 0;
long long fakeClock() { return fakeNow; }

// Services the control as the event wait would, until no command is on its way (or a few
// seconds pass); what failed since, or `now`, a failure pttSet answered at once.
Failure settle(PttControl& ptt, Failure now = 0) {
    for (int i = 0; i < 500 && ptt.daemon.phase != DaemonPhase::Idle; ++i) {
        short events = 0;
        int dueMs = -1;
        pollfd entry{pttWatchFd(ptt, events, dueMs), events, 0};
        poll(&entry, 1, 10);
        pttService(ptt);
    }
    Failure err = now;
    bool keying = false;
    pttTakeFailure(ptt, err, keying);
    return err;
}

class PttDaemonTest : public testing::Test {
protected:
    RigDaemon rig;
    PttControl ptt;
    PttSpec spec;

    void SetUp() override {
        if (!programInstalled("rigctld")) GTEST_SKIP() << "rigctld is not installed (libhamlib-utils)";
        ASSERT_TRUE(rig.start()) << readBytes(rig.folder.file("log"));
        std::string reason;
        ASSERT_TRUE(parsePttSpec("rigctld:127.0.0.1:" + std::to_string(rig.port), spec, reason)) << reason;
        fakeNow = 1000;
    }
    void TearDown() override {
        rig.daemon.signal(SIGCONT);
        pttClose(ptt);
    }
    // Opened, keyed, and the daemon stopped: the kernel still takes what is sent.
    void keyThenSilence() {
        ASSERT_EQ(pttOpen(ptt, spec), 0);
        ASSERT_EQ(settle(ptt, pttSet(ptt, true)), 0);
        ASSERT_TRUE(rig.daemon.pause());
    }
};

TEST_F(PttDaemonTest, KeysAndUnkeysTheRig) {
    ASSERT_EQ(pttOpen(ptt, spec), 0);
    EXPECT_EQ(rig.ptt(), "0");
    for (const bool on : {true, false, true}) {
        ASSERT_EQ(settle(ptt, pttSet(ptt, on)), 0);
        EXPECT_TRUE(pttSettled(ptt));
        EXPECT_EQ(rig.ptt(), on ? "1" : "0");
    }
    EXPECT_EQ(pttClose(ptt), 0);
    EXPECT_EQ(rig.ptt(), "0") << "closing drops PTT";
    EXPECT_EQ(ptt.daemon.fd, -1);
}

TEST_F(PttDaemonTest, TheDialIsReadWhileNotKeyedAndAKeyNeverWaitsForIt) {
    ASSERT_EQ(rig.ask("F 7045000\n"), "RPRT 0");
    ASSERT_EQ(rig.ask("M PKTLSB 2400\n"), "RPRT 0");
    ASSERT_EQ(pttOpen(ptt, spec), 0);
    ptt.nowMs = fakeClock;
    double hz = 0;
    Sideband sideband = Sideband::upper;
    EXPECT_FALSE(pttDial(ptt, hz, sideband)) << "not read yet";
    pttService(ptt);  // due at once: the dial asked, then the mode
    ASSERT_EQ(settle(ptt), 0);
    ASSERT_TRUE(pttDial(ptt, hz, sideband));
    EXPECT_EQ(hz, 7045000);
    EXPECT_EQ(sideband, Sideband::lower);

    ASSERT_EQ(rig.ask("F 14081000\n"), "RPRT 0");
    fakeNow += dialReadMs;
    pttService(ptt);
    ASSERT_NE(ptt.daemon.phase, DaemonPhase::Idle) << "a reading on its way";
    ASSERT_EQ(settle(ptt, pttSet(ptt, true)), 0);
    EXPECT_EQ(rig.ptt(), "1") << "the key went at once, the reading dropped";
    fakeNow += 10 * dialReadMs;
    pttService(ptt);
    EXPECT_EQ(ptt.daemon.phase, DaemonPhase::Idle) << "no reading while keyed";
    ASSERT_EQ(settle(ptt, pttSet(ptt, false)), 0);
    EXPECT_EQ(rig.ptt(), "0");
    fakeNow += dialReadMs;
    pttService(ptt);
    ASSERT_EQ(settle(ptt), 0);
    ASSERT_TRUE(pttDial(ptt, hz, sideband));
    EXPECT_EQ(hz, 14081000);
}

TEST_F(PttDaemonTest, ADaemonRestartedIsFoundAgain) {
    ASSERT_EQ(pttOpen(ptt, spec), 0);
    ASSERT_EQ(settle(ptt, pttSet(ptt, true)), 0);
    rig.daemon.stop();
    const Failure err = settle(ptt, pttSet(ptt, false));
    EXPECT_EQ(err, ECONNREFUSED);
    EXPECT_NE(pttFailureText(ptt, err).find("is rigctld running?"), std::string::npos) << pttFailureText(ptt, err);
    ASSERT_TRUE(rig.start()) << readBytes(rig.folder.file("log"));
    ASSERT_EQ(settle(ptt, pttSet(ptt, true)), 0);
    EXPECT_EQ(rig.ptt(), "1");
    // Restarted under a connection still held: that one is found dead and made afresh.
    rig.daemon.stop();
    ASSERT_TRUE(rig.start()) << readBytes(rig.folder.file("log"));
    ASSERT_EQ(settle(ptt, pttSet(ptt, false)), 0);
    ASSERT_EQ(settle(ptt, pttSet(ptt, true)), 0);
    EXPECT_EQ(rig.ptt(), "1");
}

// Nothing waits for the answer: the command is sent and the socket watched; the bound runs
// on the control's clock, and the report comes when it has run out.
TEST_F(PttDaemonTest, ADaemonThatStopsAnsweringIsReportedAfterTheBoundAndNothingWaits) {
    ptt.nowMs = fakeClock;
    keyThenSilence();
    ASSERT_EQ(pttSet(ptt, false), 0);
    short events = 0;
    int dueMs = -1;
    EXPECT_GE(pttWatchFd(ptt, events, dueMs), 0);
    EXPECT_EQ(events, POLLIN);
    EXPECT_EQ(dueMs, 1000);
    Failure err = 0;
    bool keying = true;
    fakeNow += 999;
    pttService(ptt);
    EXPECT_FALSE(pttTakeFailure(ptt, err, keying));
    fakeNow += 1;
    pttService(ptt);
    ASSERT_TRUE(pttTakeFailure(ptt, err, keying));
    EXPECT_EQ(err, pttNoAnswer);
    EXPECT_FALSE(keying);
    EXPECT_NE(pttFailureText(ptt, err).find("no answer within 1 s (is rigctld stopped or busy?)"), std::string::npos)
        << pttFailureText(ptt, err);
    EXPECT_EQ(ptt.daemon.fd, -1) << "a late answer is never read as the next one's";
    EXPECT_EQ(pttWatchFd(ptt, events, dueMs), -1);
    EXPECT_EQ(dueMs, -1);
    // The open waits, within its bound.
    PttControl other;
    other.waitBoundMs = 50;
    err = pttOpen(other, spec);
    EXPECT_EQ(err, pttNoAnswer);
    EXPECT_NE(pttFailureText(other, err).find("no answer within 50 ms"), std::string::npos) << pttFailureText(other, err);
    rig.daemon.signal(SIGCONT);
    ASSERT_EQ(settle(ptt, pttSet(ptt, false)), 0) << "the unkey that failed is sent again";
    EXPECT_EQ(rig.ptt(), "0");
}

// While a command waits for its answer, later wishes wait; the last one is what the radio
// is told in the end, and an unkey is never lost behind a key.
TEST_F(PttDaemonTest, TheLastWishWins) {
    ASSERT_EQ(pttOpen(ptt, spec), 0);
    const std::vector<std::vector<bool>> wishes = {{true, false}, {true, false, true}, {true, true, false, false}};
    for (const std::vector<bool>& sequence : wishes) {
        ASSERT_TRUE(rig.daemon.pause());
        for (const bool on : sequence) ASSERT_EQ(pttSet(ptt, on), 0);
        rig.daemon.signal(SIGCONT);
        EXPECT_EQ(settle(ptt), 0);
        EXPECT_TRUE(pttSettled(ptt));
        EXPECT_EQ(rig.ptt(), sequence.back() ? "1" : "0") << sequence.size();
        ASSERT_EQ(settle(ptt, pttSet(ptt, false)), 0);
    }
}

// The close makes one unkey within its own bound, a connect included, and answers why the
// transmitter may still be keyed; an unkeyed one costs nothing.
TEST_F(PttDaemonTest, TheCloseTriesOnceWithinItsBound) {
    struct Case {
        const char* what;
        bool keyed, dropped, silent;
        Failure err;
    };
    const Case cases[] = {
        {"keyed, the daemon answering", true, false, false, 0},
        {"keyed, the daemon silent", true, false, true, pttNoAnswer},
        {"keyed, the connection dropped by a failed unkey", true, true, true, pttNoAnswer},
        {"unkeyed, the daemon silent", false, false, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ptt.nowMs = fakeClock;
        ptt.closeBoundMs = 50;
        ASSERT_EQ(pttOpen(ptt, spec), 0);
        if (c.keyed) {
            ASSERT_EQ(settle(ptt, pttSet(ptt, true)), 0);
        }
        if (c.silent) {
            ASSERT_TRUE(rig.daemon.pause());
        }
        if (c.dropped) {
            ASSERT_EQ(pttSet(ptt, false), 0);
            fakeNow += pttWaitBoundMs;
            EXPECT_EQ(settle(ptt), pttNoAnswer);
            ASSERT_EQ(ptt.daemon.fd, -1);
        }
        if (!c.silent) ptt.closeBoundMs = pttCloseBoundMs;  // the dummy rig takes 50 ms to unkey
        const long long start = monotonicMs();
        const Failure err = pttClose(ptt);
        EXPECT_LT(monotonicMs() - start, pttWaitBoundMs) << "the close's bound, not the daemon's";
        EXPECT_EQ(err, c.err);
        if (err != 0) {
            EXPECT_NE(pttFailureText(ptt, err).find("no answer within 50 ms"), std::string::npos)
                << pttFailureText(ptt, err);
        }
        EXPECT_EQ(ptt.daemon.fd, -1);
        rig.daemon.signal(SIGCONT);
        if (!c.silent) {
            EXPECT_EQ(rig.ptt(), "0");
        }
    }
}

// The line of tones keyed through the daemon, on its own clock: the time-out says what came
// of its unkey, once that is known, and a transmitter left perhaps keyed is said at the close.
TEST_F(PttDaemonTest, TheLineTellsWhatCameOfTheTimeOutAndTheClose) {
    struct Case {
        bool silent;
        std::string timeOut;  // the notice
        std::string closing;  // what is left to say once closed, its start
    };
    const Case cases[] = {
        {false, "Transmit time-out: PTT dropped after 1 s", ""},
        {true,
         "Transmit time-out after 1 s: PTT through rigctld at 127.0.0.1:" + std::to_string(rig.port) +
             ": no answer within 1 s (is rigctld stopped or busy?) (the transmitter may still be keyed)",
         "the transmitter may still be keyed: PTT through rigctld at 127.0.0.1:"},
    };
    TempFolder folder;
    ASSERT_EQ(writeRecording(folder.file("in.wav"), std::vector<float>(8000, 0.0f), 8000), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.silent);
        AudioLine line;
        line.nowMs = fakeClock;
        line.options.ptt = "rigctld:127.0.0.1:" + std::to_string(rig.port);
        line.options.txTimeoutSeconds = 1;
        ASSERT_EQ(audioLineOpen(line, "wav:" + folder.file("in.wav")), 0) << audioLineOpenFailureText(line, audioLineUnusable);
        line.ptt.closeBoundMs = 50;
        const auto pump = [&] {
            LineCharacter characters[64];
            std::size_t got = 0;
            audioLineRead(line, characters, std::size(characters), got);
        };
        std::string text;
        bool stop = false;
        audioLineSetRts(line, true);
        ASSERT_TRUE(waitFor([&] { pump(); return pttSettled(line.ptt); }, 5000));
        if (c.silent) {
            ASSERT_TRUE(rig.daemon.pause());
        }
        fakeNow += 1000;
        pump();
        if (c.silent) {
            EXPECT_FALSE(audioLineNotice(line, text, stop)) << "told once the unkey's fate is known: " << text;
            fakeNow += pttWaitBoundMs;
        }
        ASSERT_TRUE(waitFor([&] { pump(); return audioLineNotice(line, text, stop); }, 5000));
        EXPECT_EQ(text, c.timeOut);
        EXPECT_TRUE(stop);
        audioLineSetRts(line, false);
        audioLineClose(line);
        EXPECT_EQ(audioLineNotice(line, text, stop), !c.closing.empty());
        if (c.silent) {
            EXPECT_TRUE(text.starts_with(c.closing)) << text;
            rig.daemon.signal(SIGCONT);
        } else {
            EXPECT_EQ(rig.ptt(), "0");
        }
    }
}

TEST_F(PttDaemonTest, NoDaemonFailsTheOpen) {
    rig.daemon.stop();
    const Failure err = pttOpen(ptt, spec);
    EXPECT_EQ(err, ECONNREFUSED);
    EXPECT_NE(pttFailureText(ptt, err).find("rigctld at 127.0.0.1:"), std::string::npos) << pttFailureText(ptt, err);
    EXPECT_EQ(pttSet(ptt, true), EBADF);
}

}  // namespace
