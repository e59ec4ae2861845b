#include "pc/printer.h"

#include <gtest/gtest.h>

#include "testfiles.h"

#include <cerrno>
#include <csignal>
#include <chrono>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

class PrinterTest : public testing::Test {
protected:
    void SetUp() override {
        std::signal(SIGPIPE, SIG_IGN);  // as the program runs
        ASSERT_TRUE(folder.ready());
        out = folder.file("out");
    }
    void TearDown() override {
        printerClose(printer);
        ASSERT_TRUE(folder.remove());
    }
    // Writes until the printer fails, for commands that end on their own.
    int writeUntilFailure() {
        for (int attempt = 0; attempt < 500; ++attempt) {
            if (const int err = printerWrite(printer, "x"); err != 0) return err;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return 0;
    }

    Printer printer;
    TempFolder folder;
    std::string out;
};

TEST_F(PrinterTest, FileGetsEveryByteWithLfAfterCr) {
    writeBytes(out, "old\r\n");
    printer.target = out;
    ASSERT_EQ(printerOpen(printer), 0);
    EXPECT_EQ(printerWrite(printer, "AB\rC\nD\r\nE"), 0);
    EXPECT_EQ(printerWrite(printer, std::string("\0\x1a\xff\r", 4)), 0);
    EXPECT_EQ(printerClose(printer), 0);
    EXPECT_FALSE(printer.open);
    const char expected[] = "old\r\nAB\r\nC\nD\r\n\nE\0\x1a\xff\r\n";
    EXPECT_EQ(readBytes(out), std::string(expected, sizeof expected - 1));
    EXPECT_EQ(printerClose(printer), 0);
}

TEST_F(PrinterTest, NameShowsTheTarget) {
    printer.target = "|lp -d desk";
    EXPECT_EQ(printerName(printer), "lpt1: (|lp -d desk)");
    EXPECT_EQ(printerName(Printer{}), "lpt1: (|lp)");
}

TEST_F(PrinterTest, CommandIsFedWithoutAShell) {
    printer.target = "|dd   of=" + out + "\tstatus=none";
    ASSERT_EQ(printerOpen(printer), 0);
    EXPECT_GT(printer.command, 0);
    EXPECT_EQ(printerWrite(printer, "RTTY\r"), 0);
    EXPECT_EQ(printerWrite(printer, "$HOME;*"), 0);
    EXPECT_EQ(printerClose(printer), 0);
    EXPECT_EQ(printer.command, -1);
    EXPECT_EQ(readBytes(out), "RTTY\r\n$HOME;*");
}

TEST_F(PrinterTest, TargetThatCannotBeOpenedFails) {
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

TEST_F(PrinterTest, CommandThatEndsMakesWritesFail) {
    printer.target = "|true";
    ASSERT_EQ(printerOpen(printer), 0);
    EXPECT_EQ(writeUntilFailure(), EPIPE);
    EXPECT_EQ(printerClose(printer), 0);  // its exit status is not the close's business

    printer.target = "|false";
    ASSERT_EQ(printerOpen(printer), 0);
    EXPECT_EQ(writeUntilFailure(), EPIPE);
    EXPECT_EQ(printerClose(printer), 0);
}

TEST_F(PrinterTest, StuckPrinterTimesOut) {
    printer.target = "|sleep 30";
    printer.stuckLimitMs = 200;
    ASSERT_EQ(printerOpen(printer), 0);
    const std::string page(1 << 20, 'p');
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(printerWrite(printer, page), ETIMEDOUT);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    kill(printer.command, SIGTERM);
    EXPECT_EQ(printerClose(printer), 0);
}

// The signal that ended `child`, or 0 if it is still alive after two seconds (then killed).
int endingSignal(pid_t child) {
    int status = 0;
    for (int attempt = 0; attempt < 200; ++attempt) {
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
        printer.command = -1;  // already reaped
        printerClose(printer);
    }
    sigprocmask(SIG_SETMASK, &previous, nullptr);
}

TEST_F(PrinterTest, PipeWithoutReaderFailsAtOpen) {
    ASSERT_EQ(mkfifo(out.c_str(), 0600), 0);
    printer.target = out;
    EXPECT_EQ(printerOpen(printer), ENXIO);
}

}  // namespace
