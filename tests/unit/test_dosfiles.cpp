/*
 * Exercises the numbered DOS-style files of pc/dosfiles.h against a real file system. The fixture
 * holds one DosFiles table and a temporary folder; a test opens number 3 or 4 in a mode, writes or
 * reads through that number and closes it. writeBytes and readBytes go round the table, so a test
 * can set up and check the raw bytes, Ctrl-Z marks included. Calls that open, write or close give
 * 0 or an errno value, while reads give true or false. A number must be closed before it is opened
 * again, and much of what is checked, such as the closing mark or the replaced file, comes about
 * at that close.
 */
#include "pc/dosfiles.h"

#include <gtest/gtest.h>

#include "testfiles.h"

#include <algorithm>
#include <fcntl.h>
#include <csignal>
#include <dirent.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::string_literals;

// Kept as a std::string so that it joins with + on either side. Written inside a longer literal,
// the escape would swallow any hex digits that follow it.
const std::string ctrlZ = "\x1a";

// Each test runs in a fresh folder of its own, which is also the current directory.
class DosFilesTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder.ready()); }
    void TearDown() override {
        // Closing comes before removing the folder because a close still has work to do there: an
        // append gets its Ctrl-Z and an output takes its place under its name.
        fileCloseAll(dos);
        ASSERT_TRUE(folder.remove());
    }

    // Lists hidden names too, leaving out just the two dot entries, so a temporary file left
    // behind would show up. The names are sorted because readdir promises no order and the tests
    // compare whole lists.
    static std::vector<std::string> entries(const std::string& dirName = ".") {
        std::vector<std::string> names;
        DIR* dir = opendir(dirName.c_str());
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        closedir(dir);
        std::sort(names.begin(), names.end());
        return names;
    }
    // Runs one complete capture on number 4 and returns the raw file, closing mark included. It
    // uses EXPECT because the ASSERT macros cannot be used in a function that returns a value.
    std::string appendOnce(const std::string& name, const std::string& bytes) {
        EXPECT_EQ(fileOpen(dos, 4, name, FileMode::Append), 0);
        EXPECT_EQ(fileWrite(dos, 4, bytes), 0);
        EXPECT_EQ(fileClose(dos, 4), 0);
        return readBytes(name);
    }
    // Collects lines until fileAtEnd says stop, then checks that one more read fails, so the two
    // ways of noticing the end must agree. The number stays open; closing it is up to the caller.
    std::vector<std::string> readLines(int number) {
        std::vector<std::string> lines;
        std::string line;
        while (!fileAtEnd(dos, number)) {
            EXPECT_TRUE(fileReadLine(dos, number, line));
            lines.push_back(line);
        }
        EXPECT_FALSE(fileReadLine(dos, number, line));
        return lines;
    }

    DosFiles dos;
    TempFolder folder{enterFolder};
};

TEST_F(DosFilesTest, OutputAppearsOnlyAtCloseWithOneCtrlZ) {
    writeBytes("PERSNLIZ.TXT", "old\r\n\x1a");
    // The mode is set by chmod, which the umask does not alter, so the check below can tell
    // whether the replaced file kept the permission bits of the old one.
    chmod("PERSNLIZ.TXT", 0640);
    ASSERT_EQ(fileOpen(dos, 3, "PERSNLIZ.TXT", FileMode::Output), 0);
    EXPECT_EQ(fileWrite(dos, 3, "CQ\r\n"), 0);
    EXPECT_EQ(fileWrite(dos, 3, "DE\r\n"), 0);
    // Two writes have succeeded by now, yet a reader of the name still sees the old text, its mark
    // included.
    EXPECT_EQ(readBytes("PERSNLIZ.TXT"), "old\r\n\x1a");
    EXPECT_EQ(fileClose(dos, 3), 0);
    EXPECT_EQ(readBytes("PERSNLIZ.TXT"), "CQ\r\nDE\r\n");  // exactly the bytes written
    // A single entry means that whatever held the new text before the close is gone.
    EXPECT_EQ(entries(), std::vector<std::string>{"PERSNLIZ.TXT"});
    struct stat st {};
    ASSERT_EQ(stat("PERSNLIZ.TXT", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    // Closing without a single write is still a valid output: it gives a file of zero bytes, with
    // no mark added.
    ASSERT_EQ(fileOpen(dos, 3, "PARMS.ARF", FileMode::Output), 0);
    EXPECT_EQ(fileClose(dos, 3), 0);
    EXPECT_EQ(readBytes("PARMS.ARF"), "");
}

TEST_F(DosFilesTest, FailedOutputLeavesTheOldFile) {
    writeBytes("PARMS.ARF", "110,M,7,2\r\n\x1a");
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Going over the file size limit raises SIGXFSZ, which by default ends the process. With the
    // signal ignored, the write fails with EFBIG instead.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered, so it can be raised again without privileges. The text
    // written below has 12 bytes, which cannot fit in 8.
    small.rlim_cur = 8;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    ASSERT_EQ(fileOpen(dos, 3, "PARMS.ARF", FileMode::Output), 0);
    const int writeErr = fileWrite(dos, 3, "1200,N,8,1\r\n");
    // The first failure sticks: this write and the close after it are both expected to report
    // EFBIG again.
    const int againErr = fileWrite(dos, 3, "more");
    const int closeErr = fileClose(dos, 3);
    // The limit and the handler are put back before the checks, as the limit holds for the whole
    // process and would also hit a report that the test program writes to a file.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(writeErr, EFBIG);
    EXPECT_EQ(againErr, EFBIG);
    EXPECT_EQ(closeErr, EFBIG);
    // A failed close still frees the number, and the unfinished output is gone from the folder.
    EXPECT_FALSE(fileIsOpen(dos, 3));
    EXPECT_EQ(readBytes("PARMS.ARF"), "110,M,7,2\r\n\x1a");
    EXPECT_EQ(entries(), std::vector<std::string>{"PARMS.ARF"});
}

TEST_F(DosFilesTest, OpenFailuresReportTheSystemError) {
    EXPECT_EQ(fileOpen(dos, 3, "missing/PARMS.ARF", FileMode::Output), ENOENT);
    EXPECT_EQ(fileOpen(dos, 3, "missing/RECEIVE.TXT", FileMode::Append), ENOENT);
    EXPECT_EQ(fileOpen(dos, 3, "msg1", FileMode::Input), ENOENT);
    EXPECT_FALSE(fileIsOpen(dos, 3));

    // No file named x exists, yet the answer is EBADF and not ENOENT: numbers other than 3 and 4
    // are turned down before the name matters.
    EXPECT_EQ(fileOpen(dos, 2, "x", FileMode::Input), EBADF);
    EXPECT_EQ(fileOpen(dos, 5, "x", FileMode::Input), EBADF);
    EXPECT_EQ(fileWrite(dos, 3, "x"), EBADF);
    // Closing a number that is not open counts as success, which lets other tests close after a
    // failed open.
    EXPECT_EQ(fileClose(dos, 3), 0);
    writeBytes("msg1", "x");
    ASSERT_EQ(fileOpen(dos, 3, "msg1", FileMode::Input), 0);
    EXPECT_EQ(fileOpen(dos, 3, "msg1", FileMode::Input), EBUSY);
    // The number is open this time, but for input, so a write gets the same EBADF as on a closed
    // number.
    EXPECT_EQ(fileWrite(dos, 3, "x"), EBADF);
}

TEST_F(DosFilesTest, AppendContinuesAtTheRunOfCtrlZThatEndsTheFile) {
    const std::string a128(128, 'a');
    const std::string z = ctrlZ;
    struct AppendCase {
        const char* what;
        bool exists;
        std::string before;
        std::string after;
    };
    // The run of marks at the very end is dropped, the new bytes go there and the close adds one
    // mark. For the padded block, 128 a's, one b and 127 marks make 256 bytes; the result is 128
    // a's, bAB and one mark, 132 bytes. A Ctrl-Z with other bytes after it is data and stays.
    const AppendCase cases[] = {
        {"new file", false, "", "AB" + z},
        {"empty file", true, "", "AB" + z},
        {"ends with the mark", true, "old" + z, "oldAB" + z},
        {"no mark", true, "old", "oldAB" + z},
        {"only the mark", true, z, "AB" + z},
        {"padded block", true, a128 + "b" + std::string(127, '\x1a'), a128 + "bAB" + z},
        {"padding from an earlier block", true, std::string(120, 'a') + std::string(20, '\x1a'),
         std::string(120, 'a') + "AB" + z},
        {"a run longer than one read", true, "t" + std::string(9000, '\x1a'), "tAB" + z},
        {"nothing but marks", true, std::string(9000, '\x1a'), "AB" + z},
        {"received Ctrl-Z", true, "FIRST PART " + z + " RECEIVED" + z, "FIRST PART " + z + " RECEIVEDAB" + z},
        {"Ctrl-Z in an earlier block", true, "x" + z + a128 + "tail", "x" + z + a128 + "tailAB" + z},
        {"Ctrl-Z inside the last block", true, std::string(50, 'c') + z + std::string(77, 'd'),
         std::string(50, 'c') + z + std::string(77, 'd') + "AB" + z},
    };
    for (const AppendCase& c : cases) {
        // Each case starts without the file of the one before; on the first round there is nothing
        // to remove, which does no harm.
        unlink("RECEIVE.TXT");
        if (c.exists) writeBytes("RECEIVE.TXT", c.before);
        EXPECT_EQ(appendOnce("RECEIVE.TXT", "AB"), c.after) << c.what;
    }
}

TEST_F(DosFilesTest, TwoCapturesReadAsOneText) {
    appendOnce("RECEIVE.TXT", "first\r\n");
    EXPECT_EQ(appendOnce("RECEIVE.TXT", "second\r\n"), "first\r\nsecond\r\n" + ctrlZ);
}

TEST_F(DosFilesTest, AppendWritesReachTheFileAtOnce) {
    ASSERT_EQ(fileOpen(dos, 4, "RECEIVE.TXT", FileMode::Append), 0);
    EXPECT_EQ(fileWrite(dos, 4, "AB\r\n"), 0);
    // Unlike an output, an append shows its bytes under the name while still open. The mark is not
    // there yet; closing adds it, here through fileCloseAll.
    EXPECT_EQ(readBytes("RECEIVE.TXT"), "AB\r\n");
    fileCloseAll(dos);
    EXPECT_EQ(readBytes("RECEIVE.TXT"), "AB\r\n" + ctrlZ);
}

TEST_F(DosFilesTest, AppendToAFullDeviceFailsTheWrite) {
    // The Linux device /dev/full can be opened but fails writes with ENOSPC, so the error must
    // come from the write and be reported again by the close.
    ASSERT_EQ(fileOpen(dos, 4, "/dev/full", FileMode::Append), 0);
    EXPECT_EQ(fileWrite(dos, 4, "AB"), ENOSPC);
    EXPECT_EQ(fileClose(dos, 4), ENOSPC);
    EXPECT_FALSE(fileIsOpen(dos, 4));
}

TEST_F(DosFilesTest, NamesMatchWithoutRegardToCaseExactFirst) {
    writeBytes("msg1", "lower");
    std::string line;
    ASSERT_EQ(fileOpen(dos, 3, "MSG1", FileMode::Input), 0);
    // The name reported is the one typed, not the msg1 found on disk.
    EXPECT_EQ(fileName(dos, 3), "MSG1");
    EXPECT_TRUE(fileReadLine(dos, 3, line));
    EXPECT_EQ(line, "lower");
    fileClose(dos, 3);

    // Now both spellings exist side by side, which needs a case-sensitive file system; each typed
    // name must pick its exact match.
    writeBytes("MSG1", "upper");
    ASSERT_EQ(fileOpen(dos, 3, "msg1", FileMode::Input), 0);
    EXPECT_TRUE(fileReadLine(dos, 3, line));
    EXPECT_EQ(line, "lower");
    fileClose(dos, 3);
    ASSERT_EQ(fileOpen(dos, 3, "MSG1", FileMode::Input), 0);
    EXPECT_TRUE(fileReadLine(dos, 3, line));
    EXPECT_EQ(line, "upper");
    fileClose(dos, 3);
}

// Typed names arrive upper-cased: each folder of the path is matched as the file is.
TEST_F(DosFilesTest, EveryFolderOfANameMatchesWithoutRegardToCase) {
    ASSERT_EQ(mkdir("files", 0777), 0);
    ASSERT_EQ(mkdir("files/Old", 0777), 0);
    writeBytes("files/brag.txt", "brag");
    writeBytes("files/Old/Msg2", "inside");
    ASSERT_EQ(mkdir("FILES", 0777), 0);  // the exact folder wins, although it lacks the file
    writeBytes("FILES/other", "other");
    struct NameCase {
        std::string name;
        std::string content;  // empty: not found
    };
    // Matching goes folder by folder and does not turn back: FILES/BRAG.TXT settles on the exact
    // FILES, which has no such file, and the brag.txt in files is not tried. The last case fails
    // whichever folder is matched, since neither holds nope.
    const NameCase cases[] = {
        {"files/BRAG.TXT", "brag"},
        {"files/OLD/MSG2", "inside"},
        {"./files/old/msg2", "inside"},
        {folder.file("files/OLD/MSG2"), "inside"},
        {folder.file("FILES/OTHER"), "other"},
        {"FILES/BRAG.TXT", ""},
        {"fIlEs/nope/msg2", ""},
    };
    std::string line;
    for (const NameCase& c : cases) {
        const int err = fileOpen(dos, 3, c.name, FileMode::Input);
        EXPECT_EQ(err, c.content.empty() ? ENOENT : 0) << c.name;
        if (err == 0) {
            EXPECT_TRUE(fileReadLine(dos, 3, line));
            EXPECT_EQ(line, c.content) << c.name;
        }
        fileClose(dos, 3);
    }

    // Writing reaches the same entries, so no second file appears beside them; a new file
    // goes into the matched folder under its name as typed.
    ASSERT_EQ(fileOpen(dos, 3, "files/OLD/msg2", FileMode::Output), 0);
    EXPECT_EQ(fileClose(dos, 3), 0);
    // The output just closed left Msg2 empty, so this append ends as x and a mark, with nothing
    // left of the earlier text.
    ASSERT_EQ(fileOpen(dos, 4, "files/OLD/MSG2", FileMode::Append), 0);
    EXPECT_EQ(fileWrite(dos, 4, "x"), 0);
    EXPECT_EQ(fileClose(dos, 4), 0);
    ASSERT_EQ(fileOpen(dos, 4, "files/OLD/RECEIVE.TXT", FileMode::Append), 0);
    EXPECT_EQ(fileClose(dos, 4), 0);
    ASSERT_EQ(fileOpen(dos, 3, "files/OLD/PARMS.ARF", FileMode::Output), 0);
    EXPECT_EQ(fileClose(dos, 3), 0);
    EXPECT_EQ(entries("files/Old"), (std::vector<std::string>{"Msg2", "PARMS.ARF", "RECEIVE.TXT"}));
    EXPECT_EQ(readBytes("files/Old/Msg2"), "x" + ctrlZ);
}

// A FIFO, a device, a folder or a socket where a file is expected is refused at once; an
// open that waited for another program would end this test by the alarm.
TEST_F(DosFilesTest, WhatIsNotAFileIsRefusedWithoutWaiting) {
    ASSERT_EQ(mkfifo("fifo", 0666), 0);
    ASSERT_EQ(mkdir("folder", 0777), 0);
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = folder.file("socket");
    // Strictly less leaves room for a terminating NUL, which the zeroed address already supplies.
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::copy(socketPath.begin(), socketPath.end(), address.sun_path);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // O_NOCTTY keeps the new terminal from becoming the controlling one of the test. Its other end
    // can be opened by name only after grantpt and unlockpt, and the master stays open until the
    // loop is done.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const std::string terminal = ptsname(master);

    struct OpenCase {
        std::string name;
        FileMode mode;
        bool taken;
    };
    // The mode matters as well as the kind: /dev/null is refused for input but taken for output
    // and append, while a terminal is refused for both kinds of writing.
    const OpenCase cases[] = {
        {"fifo", FileMode::Input, false},   {"fifo", FileMode::Output, false},   {"fifo", FileMode::Append, false},
        {"folder", FileMode::Input, false}, {"folder", FileMode::Output, false}, {"folder", FileMode::Append, false},
        {"socket", FileMode::Input, false}, {"socket", FileMode::Output, false}, {"socket", FileMode::Append, false},
        {"/dev/zero", FileMode::Input, false},
        {"/dev/null", FileMode::Input, false},
        {terminal, FileMode::Output, false},
        {terminal, FileMode::Append, false},
        {"/dev/null", FileMode::Output, true},
        {"/dev/null", FileMode::Append, true},
        {"/dev/full", FileMode::Append, true},
    };
    // SIGALRM ends the process by default, so a blocked open cannot hang the run; alarm(0) after
    // the loop cancels it.
    alarm(30);
    for (const OpenCase& c : cases) {
        const int err = fileOpen(dos, 3, c.name, c.mode);
        if (c.taken) {
            EXPECT_EQ(err, 0) << c.name << static_cast<int>(c.mode);
        } else {
            // The exact errno may differ between kinds and modes, so the check asks isNotAFile;
            // the checks after the loop make sure that ENOENT and EACCES stay outside that group.
            EXPECT_TRUE(isNotAFile(err)) << c.name << static_cast<int>(c.mode) << " " << err;
        }
        EXPECT_EQ(fileIsOpen(dos, 3), c.taken);
        fileClose(dos, 3);
    }
    alarm(0);
    close(master);
    close(listener);
    EXPECT_FALSE(isNotAFile(ENOENT));
    EXPECT_FALSE(isNotAFile(EACCES));
    EXPECT_EQ(entries(), (std::vector<std::string>{"fifo", "folder", "socket"}));
}

// The file is read through a fixed buffer: opening a 64 MB file does not take 64 MB.
TEST_F(DosFilesTest, InputMemoryDoesNotGrowWithTheFile) {
    const off_t size = off_t{64} << 20;
    {
        const int fd = open("msg1", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(pwrite(fd, "CQ\r\n", 4, 0), 4);  // NULs after it, without taking disk space
        ASSERT_EQ(ftruncate(fd, size), 0);
        close(fd);
    }
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    ASSERT_EQ(fileOpen(dos, 3, "msg1", FileMode::Input), 0);
    // The NULs that fill the rest of the file yield no further line.
    EXPECT_EQ(readLines(3), std::vector<std::string>{"CQ"});
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    // ru_maxrss is the peak so far, so the difference is how much the peak grew. The bound of 16
    // MiB is a quarter of the file, enough to catch a reader that loads it whole.
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 16 * 1024);  // in KiB
}

// The files read at start-up are a few lines each: neither their buffer nor its pages come to
// the largest a file may use, and none is kept once the file is closed.
TEST_F(DosFilesTest, AShortFileTakesLittleMemoryAndNoneOnceClosed) {
    writeBytes("PARMS.ARF", "19200,N,8,1\r\n");
    ASSERT_EQ(fileOpen(dos, 3, "PARMS.ARF", FileMode::Input), 0);
    EXPECT_EQ(readLines(3), std::vector<std::string>{"19200,N,8,1"});
    EXPECT_LE(dos.files[3].text.buffer.capacity(), std::size_t{8192});
    fileClose(dos, 3);
    // The bound is not zero, so a small capacity that an empty container may keep still passes.
    EXPECT_LT(dos.files[3].text.buffer.capacity(), std::size_t{64});
}

// A file with no CR at all is a Linux text file, however far its first buffer reaches.
TEST_F(DosFilesTest, LinuxTextFilesReadLineByLine) {
    writeBytes("PERSNLIZ.TXT", "CQ CQ DE KQZX\nKQZX\nUTC\n");
    ASSERT_EQ(fileOpen(dos, 4, "PERSNLIZ.TXT", FileMode::Input), 0);
    EXPECT_EQ(readLines(4), (std::vector<std::string>{"CQ CQ DE KQZX", "KQZX", "UTC"}));
    fileClose(dos, 4);

    std::string many;
    // 20000 lines of 5 bytes make 100000 bytes, so reading them must cross from one buffer to the
    // next.
    for (int i = 0; i < 20000; ++i) many += "line\n";
    writeBytes("msg1", many);
    ASSERT_EQ(fileOpen(dos, 3, "msg1", FileMode::Input), 0);
    EXPECT_EQ(readLines(3), std::vector<std::string>(20000, "line"));
    fileClose(dos, 3);

    writeBytes("msg2", many + "\r");  // one CR beyond the first buffer: a DOS file
    ASSERT_EQ(fileOpen(dos, 3, "msg2", FileMode::Input), 0);
    std::string line;
    EXPECT_TRUE(fileReadLine(dos, 3, line));
    // With a CR anywhere in the file a lone LF no longer ends a line, so the first line runs on,
    // LFs included, until it is cut at maxLineLength. The cut is not an error.
    EXPECT_EQ(line, many.substr(0, maxLineLength));
    EXPECT_EQ(fileReadError(dos, 3), 0);
}

TEST_F(DosFilesTest, InputStopsAtTheFirstCtrlZ) {
    writeBytes("msg1", "CQ\r\nDE\r\n\x1aGARBAGE\r\n");
    ASSERT_EQ(fileOpen(dos, 3, "msg1", FileMode::Input), 0);
    EXPECT_EQ(readLines(3), (std::vector<std::string>{"CQ", "DE"}));
    EXPECT_EQ(fileClose(dos, 3), 0);

    writeBytes("msg2", ctrlZ + "hidden\r\n");
    ASSERT_EQ(fileOpen(dos, 3, "msg2", FileMode::Input), 0);
    EXPECT_TRUE(fileAtEnd(dos, 3));
    EXPECT_EQ(readLines(3), std::vector<std::string>{});
}

TEST_F(DosFilesTest, ItemsReadFromTheFile) {
    writeBytes("PARMS.ARF", "1200,N,8,1,X\r\n\x1a");
    ASSERT_EQ(fileOpen(dos, 3, "PARMS.ARF", FileMode::Input), 0);
    std::string item;
    std::vector<std::string> items;
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(fileReadItem(dos, 3, item));
        items.push_back(item);
    }
    EXPECT_EQ(items, (std::vector<std::string>{"1200", "N", "8", "1"}));
    // The fifth item, X, is left unread, and closing in the middle of a line is still a success.
    EXPECT_EQ(fileClose(dos, 3), 0);

    writeBytes("PARMS.ARF", "75,N,7\r\n\x1a");
    ASSERT_EQ(fileOpen(dos, 3, "PARMS.ARF", FileMode::Input), 0);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(fileReadItem(dos, 3, item));
    // Three items were there; the fourth read meets the Ctrl-Z and fails rather than giving an
    // empty item.
    EXPECT_FALSE(fileReadItem(dos, 3, item));
}

TEST_F(DosFilesTest, ThirdLineOfATwoLineFileFailsAndFreesTheNumber) {
    writeBytes("PERSNLIZ.TXT", "CQ CQ\r\nW1AW\r\n\x1a");
    ASSERT_EQ(fileOpen(dos, 4, "PERSNLIZ.TXT", FileMode::Input), 0);
    std::string line;
    EXPECT_TRUE(fileReadLine(dos, 4, line));
    EXPECT_TRUE(fileReadLine(dos, 4, line));
    EXPECT_EQ(line, "W1AW");
    EXPECT_FALSE(fileReadLine(dos, 4, line));
    // A failed read clears the line, so the text of the previous one cannot be taken for a new
    // one.
    EXPECT_EQ(line, "");
    EXPECT_EQ(fileClose(dos, 4), 0);
    EXPECT_FALSE(fileIsOpen(dos, 4));
    // The number that just read one file can at once be opened on another in a different mode.
    EXPECT_EQ(fileOpen(dos, 4, "RECEIVE.TXT", FileMode::Append), 0);
}

TEST_F(DosFilesTest, CloseAllClosesEveryWrittenFile) {
    ASSERT_EQ(fileOpen(dos, 3, "PERSNLIZ.TXT", FileMode::Output), 0);
    ASSERT_EQ(fileOpen(dos, 4, "RECEIVE.TXT", FileMode::Append), 0);
    EXPECT_EQ(fileWrite(dos, 3, "CQ\r\n"), 0);
    EXPECT_EQ(fileWrite(dos, 4, "RX"), 0);
    fileCloseAll(dos);
    EXPECT_FALSE(fileIsOpen(dos, 3));
    EXPECT_FALSE(fileIsOpen(dos, 4));
    // One call finishes both modes, each in its own way: the output takes its place without a
    // mark, the append gets one.
    EXPECT_EQ(readBytes("PERSNLIZ.TXT"), "CQ\r\n");
    EXPECT_EQ(readBytes("RECEIVE.TXT"), "RX" + ctrlZ);
}

}  // namespace
