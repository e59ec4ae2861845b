// The printer device: the bytes its targets get, the queue that never makes the program wait,
// the failures found while the queue is handed on, and commands ended and reaped on close.
#include "pc/printer.h"

#include <gtest/gtest.h>

#include "testfiles.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Signal 0 delivers nothing and only asks whether the process exists. An ended child that has not
// been reaped still counts, so false also means it was reaped. The pid must be positive, as 0 and
// -1 address groups of processes.
bool running(pid_t pid) { return kill(pid, 0) == 0; }

class PrinterTest : public testing::Test {
protected:
    void SetUp() override {
        // With the signal ignored, writing to a pipe without a reader returns EPIPE instead of
        // ending the test program.
        std::signal(SIGPIPE, SIG_IGN);  // as the program runs
        printer.endTimes.exitGraceMs = 0;  // a command left at the end is signalled at once
        ASSERT_TRUE(folder.ready());
        out = folder.file("out");
    }
    void TearDown() override {
        printerClose(printer);
        // Runs after the close, which can leave a command still going, and before the folder is
        // removed, as a command may have its output there.
        printerEndCommands(printer);
        ASSERT_TRUE(folder.remove());
    }
    // The event wait's part for the printer, until `done` or `limit`; it also wakes when
    // `readerFd` (the far end of the target, -1 none) has something to read.
    template <typename Done>
    bool serviceUntil(Done done, std::chrono::milliseconds limit = std::chrono::seconds(5), int readerFd = -1) {
        const auto deadline = Clock::now() + limit;
        while (!done()) {
            if (Clock::now() >= deadline) return false;
            const int fd = printerWatchFd(printer);
            const int due = printerDueMs(printer);
            pollfd entries[2] = {{fd, POLLOUT, 0}, {readerFd, POLLIN, 0}};
            // Waits at most 50 ms, because `done` may turn true through something neither
            // descriptor shows. poll skips an entry whose descriptor is -1.
            poll(entries, 2, due < 0 || due > 50 ? 50 : due);
            // Any event counts, also the error and hang-up that poll reports unasked, so a broken
            // target reaches the service too.
            printerService(printer, fd >= 0 && entries[0].revents != 0);
        }
        return true;
    }
    // An empty queue alone is no proof of success, since a failure can empty it as well; hence the
    // second check.
    bool drained() {
        return serviceUntil([&] { return printerQueued(printer) == 0 || printerFailure(printer) != 0; }) &&
               printerFailure(printer) == 0;
    }
    // Gives 0 if no failure turns up within the five seconds.
    int failureFound() {
        serviceUntil([&] { return printerFailure(printer) != 0; });
        return printerFailure(printer);
    }

    Printer printer;
    TempFolder folder;
    std::string out;
};

TEST_F(PrinterTest, FileGetsEveryByteWithLfAfterCr) {
    // The old text must still be there at the end: the target is appended to, not truncated.
    writeBytes(out, "old\r\n");
    printer.target = out;
    ASSERT_EQ(printerOpen(printer), 0);
    EXPECT_EQ(printerWrite(printer, "AB\rC\nD\r\nE"), 0);
    // The length is given because the text starts with a zero byte, which would otherwise end it.
    EXPECT_EQ(printerWrite(printer, std::string("\0\x1a\xff\r", 4)), 0);
    EXPECT_EQ(readBytes(out), "old\r\n") << "queued, not written";
    EXPECT_TRUE(drained());
    EXPECT_EQ(printerClose(printer), 0);
    EXPECT_FALSE(printer.open);
    // Each CR gains an LF even where one follows already, so "D\r\nE" comes out as "D\r\n\nE".
    const char expected[] = "old\r\nAB\r\nC\nD\r\n\nE\0\x1a\xff\r\n";
    EXPECT_EQ(readBytes(out), std::string(expected, sizeof expected - 1));
    EXPECT_EQ(printerClose(printer), 0);
}

TEST_F(PrinterTest, NameShowsTheTarget) {
    printer.target = "|lp -d desk";
    EXPECT_EQ(printerName(printer), "lpt1: (|lp -d desk)");
    EXPECT_EQ(printerName(Printer{}), "lpt1: (|lp)");
}

TEST_F(PrinterTest, CommandIsFedWithoutAShellAndFinishesAfterClose) {
    // The run of spaces and the tab both separate arguments.
    printer.target = "|dd   of=" + out + "\tstatus=none";
    ASSERT_EQ(printerOpen(printer), 0);
    // Copied now, because the close sets the field to -1.
    const pid_t command = printer.command;
    EXPECT_GT(command, 0);
    EXPECT_EQ(printerWrite(printer, "RTTY\r"), 0);
    EXPECT_EQ(printerWrite(printer, "$HOME;*"), 0);
    EXPECT_TRUE(drained());
    EXPECT_EQ(printerClose(printer), 0);
    EXPECT_EQ(printer.command, -1);
    // Its input has ended: it finishes on its own and is reaped, never signalled.
    EXPECT_TRUE(serviceUntil([&] { return printer.ending.empty(); }));
    EXPECT_FALSE(running(command));
    EXPECT_EQ(readBytes(out), "RTTY\r\n$HOME;*");
}

// Through a pipe that takes 4 KiB at a time, read a little at a time: every write is partial.
TEST_F(PrinterTest, PartialWritesKeepEveryByteInOrder) {
    ASSERT_EQ(mkfifo(out.c_str(), 0600), 0);
    // The reader comes first: opening a FIFO for writing without waiting fails while nobody reads
    // it.
    const int reader = open(out.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    printer.target = out;
    ASSERT_EQ(printerOpen(printer), 0);
    ASSERT_GT(fcntl(reader, F_SETPIPE_SZ, 4096), 0);
    std::string sent, expected;
    for (int i = 0; i < 20000; ++i) {
        const std::string piece = std::to_string(i) + (i % 7 == 0 ? "\r" : " ");
        sent += piece;
        expected += piece;
        if (i % 7 == 0) expected += '\n';
        // The last piece, 19999, also meets this condition, so nothing is left unsent after the
        // loop.
        if (i % 1000 == 999) {
            ASSERT_EQ(printerWrite(printer, sent), 0);
            sent.clear();
        }
    }
    std::string got;
    const bool all = serviceUntil([&] {
        char buffer[1500];
        // Does not block: an empty pipe gives -1, and the loop goes on servicing the printer.
        const ssize_t n = read(reader, buffer, sizeof buffer);
        if (n > 0) got.append(buffer, static_cast<std::size_t>(n));
        return got.size() >= expected.size() || printerFailure(printer) != 0;
    }, std::chrono::seconds(20), reader);
    close(reader);
    EXPECT_TRUE(all);
    EXPECT_EQ(printerFailure(printer), 0);
    EXPECT_EQ(got.size(), expected.size());
    // Compared as a truth value, so a mismatch does not print more than 100,000 bytes twice.
    EXPECT_TRUE(got == expected) << "bytes out of order or lost";
}

TEST_F(PrinterTest, TargetThatCannotBeOpenedFails) {
    // A command that cannot be started is reported by the open itself, not by a later write.
    printer.target = "|zep-no-such-command-here";
    EXPECT_EQ(printerOpen(printer), ENOENT);
    EXPECT_FALSE(printer.open);
    printer.target = "|";
    EXPECT_EQ(printerOpen(printer), ENOENT);
    printer.target = folder.file("missing/out");
    EXPECT_EQ(printerOpen(printer), ENOENT);
    printer.target = folder.path;
    EXPECT_EQ(printerOpen(printer), EISDIR);
    EXPECT_EQ(printerWrite(printer, "x"), EBADF);
}

TEST_F(PrinterTest, FailedWritesAreKeptUntilClosed) {
    struct Case {
        const char* target;
        int err;
    } const cases[] = {{"|true", EPIPE}, {"|false", EPIPE}, {"/dev/full", ENOSPC}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        printer.target = c.target;
        ASSERT_EQ(printerOpen(printer), 0);
        if (printer.command > 0) {
            siginfo_t info{};  // ended, not yet reaped
            // Waits until the command has ended, so nobody is left to read the pipe, but leaves it
            // unreaped for the printer's own close.
            ASSERT_EQ(waitid(P_PID, static_cast<id_t>(printer.command), &info, WEXITED | WNOWAIT), 0);
        }
        EXPECT_EQ(printerWrite(printer, "x"), 0) << "a write only queues";
        EXPECT_EQ(failureFound(), c.err);
        // The first failure sticks: later writes return it until the close clears it.
        EXPECT_EQ(printerWrite(printer, "y"), c.err);
        EXPECT_EQ(printerWatchFd(printer), -1) << "nothing more goes to it";
        EXPECT_EQ(printerClose(printer), 0);
        EXPECT_EQ(printerFailure(printer), 0);
        EXPECT_TRUE(printer.ending.empty()) << "a command that has ended is reaped at close";
    }
}

TEST_F(PrinterTest, StuckPrinterFailsWithoutEverWaitingAndIsEnded) {
    printer.target = "|sleep 30";
    printer.stuckLimitMs = 20;
    ASSERT_EQ(printerOpen(printer), 0);
    const pid_t command = printer.command;
    // The command reads nothing, so the pipe fills up and the rest of this 1 MiB stays queued
    // until the stuck limit passes.
    const std::string page(1 << 20, 'p');  // more than a pipe holds
    const auto start = Clock::now();
    EXPECT_EQ(printerWrite(printer, page), 0);
    EXPECT_EQ(printerFailure(printer), 0) << "the write only queued: it never waited for the stuck limit";
    EXPECT_EQ(failureFound(), ETIMEDOUT);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(printer.stuckLimitMs));
    EXPECT_TRUE(running(command)) << "given its time to finish";
    printerEndCommands(printer);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(10)) << "ending it is bounded";
    EXPECT_TRUE(printer.ending.empty());
    EXPECT_FALSE(running(command));
}

TEST_F(PrinterTest, CommandThatIgnoresTheEndOfItsInputIsSignalledAfterClose) {
    printer.target = "|sleep 30";
    printer.endTimes.graceMs = 20;
    ASSERT_EQ(printerOpen(printer), 0);
    const pid_t command = printer.command;
    EXPECT_EQ(printerClose(printer), 0);
    EXPECT_TRUE(running(command)) << "closing never waits for the command";
    ASSERT_EQ(printer.ending.size(), 1u);
    EXPECT_EQ(printer.ending[0].signalsSent, 0) << "given its time first";
    // The close sent no signal, so it is this servicing that brings the command to its end once
    // the 20 ms have passed.
    EXPECT_TRUE(serviceUntil([&] { return printer.ending.empty(); }, std::chrono::seconds(10)));
    EXPECT_FALSE(running(command));
}

TEST_F(PrinterTest, QueuePastItsLimitIsAFailure) {
    printer.target = "|sleep 30";
    ASSERT_EQ(printerOpen(printer), 0);
    EXPECT_EQ(printerWrite(printer, std::string(printerQueueLimit - 1, 'q')), 0);
    // One byte is still free, but the CR needs two with its LF. The failure then drops the whole
    // queue, as the last check shows.
    EXPECT_EQ(printerWrite(printer, "\r"), ENOBUFS) << "its LF does not fit";
    EXPECT_EQ(printerFailure(printer), ENOBUFS);
    EXPECT_EQ(printerQueued(printer), 0u);
}

// The signal that ended `child`, or 0 if it is still alive after two seconds (then killed).
int endingSignal(pid_t child) {
    int status = 0;
    for (int attempt = 0; attempt < 200; ++attempt) {
        // A child that exited by itself gives -1, which matches no signal and is distinct from the
        // 0 for one still alive.
        if (waitpid(child, &status, WNOHANG) == child) return WIFSIGNALED(status) ? WTERMSIG(status) : -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    return 0;
}

TEST_F(PrinterTest, ChildStartsWithSignalsRestored) {
    // The program blocks SIGTERM and ignores SIGPIPE; a command that inherited either would
    // survive the signal it is sent here.
    sigset_t blocked, previous;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGTERM);
    ASSERT_EQ(sigprocmask(SIG_BLOCK, &blocked, &previous), 0);
    printer.target = "|sleep 30";
    for (const int sig : {SIGTERM, SIGPIPE}) {
        ASSERT_EQ(printerOpen(printer), 0);
        kill(printer.command, sig);
        EXPECT_EQ(endingSignal(printer.command), sig);
        // The pid may already belong to another process, so the close must not act on it.
        printer.command = -1;  // already reaped
        printerClose(printer);
    }
    sigprocmask(SIG_SETMASK, &previous, nullptr);
}

TEST_F(PrinterTest, PipeWithoutReaderFailsAtOpen) {
    ASSERT_EQ(mkfifo(out.c_str(), 0600), 0);
    printer.target = out;
    // Opening must not wait for a reader to appear; a FIFO without one gives ENXIO at once.
    EXPECT_EQ(printerOpen(printer), ENXIO);
}

}  // namespace
