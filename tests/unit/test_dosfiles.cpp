#include "pc/dosfiles.h"

#include <gtest/gtest.h>

#include "testfiles.h"

#include <algorithm>
#include <csignal>
#include <dirent.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::string_literals;

const std::string ctrlZ = "\x1a";

// Each test runs in a fresh folder of its own, which is also the current directory.
class DosFilesTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder.ready()); }
    void TearDown() override {
        fileCloseAll(dos);
        ASSERT_TRUE(folder.remove());
    }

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
    std::string appendOnce(const std::string& name, const std::string& bytes) {
        EXPECT_EQ(fileOpen(dos, 4, name, FileMode::Append), 0);
        EXPECT_EQ(fileWrite(dos, 4, bytes), 0);
        EXPECT_EQ(fileClose(dos, 4), 0);
        return readBytes(name);
    }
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
    chmod("PERSNLIZ.TXT", 0640);
    ASSERT_EQ(fileOpen(dos, 3, "PERSNLIZ.TXT", FileMode::Output), 0);
    EXPECT_EQ(fileWrite(dos, 3, "CQ\r\n"), 0);
    EXPECT_EQ(fileWrite(dos, 3, "DE\r\n"), 0);
    EXPECT_EQ(readBytes("PERSNLIZ.TXT"), "old\r\n\x1a");
    EXPECT_EQ(fileClose(dos, 3), 0);
    EXPECT_EQ(readBytes("PERSNLIZ.TXT"), "CQ\r\nDE\r\n");  // exactly the bytes written
    EXPECT_EQ(entries(), std::vector<std::string>{"PERSNLIZ.TXT"});
    struct stat st {};
    ASSERT_EQ(stat("PERSNLIZ.TXT", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    ASSERT_EQ(fileOpen(dos, 3, "PARMS.ARF", FileMode::Output), 0);
    EXPECT_EQ(fileClose(dos, 3), 0);
    EXPECT_EQ(readBytes("PARMS.ARF"), "");
}

TEST_F(DosFilesTest, FailedOutputLeavesTheOldFile) {
    writeBytes("PARMS.ARF", "110,M,7,2\r\n\x1a");
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 8;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    ASSERT_EQ(fileOpen(dos, 3, "PARMS.ARF", FileMode::Output), 0);
    const int writeErr = fileWrite(dos, 3, "1200,N,8,1\r\n");
    const int againErr = fileWrite(dos, 3, "more");
    const int closeErr = fileClose(dos, 3);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(writeErr, EFBIG);
    EXPECT_EQ(againErr, EFBIG);
    EXPECT_EQ(closeErr, EFBIG);
    EXPECT_FALSE(fileIsOpen(dos, 3));
    EXPECT_EQ(readBytes("PARMS.ARF"), "110,M,7,2\r\n\x1a");
    EXPECT_EQ(entries(), std::vector<std::string>{"PARMS.ARF"});
}

TEST_F(DosFilesTest, OpenFailuresReportTheSystemError) {
    EXPECT_EQ(fileOpen(dos, 3, "missing/PARMS.ARF", FileMode::Output), ENOENT);
    EXPECT_EQ(fileOpen(dos, 3, "missing/RECEIVE.TXT", FileMode::Append), ENOENT);
    EXPECT_EQ(fileOpen(dos, 3, "msg1", FileMode::Input), ENOENT);
    EXPECT_FALSE(fileIsOpen(dos, 3));
    ASSERT_EQ(mkdir("folder", 0777), 0);
    EXPECT_EQ(fileOpen(dos, 3, "folder", FileMode::Input), EISDIR);

    EXPECT_EQ(fileOpen(dos, 2, "x", FileMode::Input), EBADF);
    EXPECT_EQ(fileOpen(dos, 5, "x", FileMode::Input), EBADF);
    EXPECT_EQ(fileWrite(dos, 3, "x"), EBADF);
    EXPECT_EQ(fileClose(dos, 3), 0);
    writeBytes("msg1", "x");
    ASSERT_EQ(fileOpen(dos, 3, "msg1", FileMode::Input), 0);
    EXPECT_EQ(fileOpen(dos, 3, "msg1", FileMode::Input), EBUSY);
    EXPECT_EQ(fileWrite(dos, 3, "x"), EBADF);
}

TEST_F(DosFilesTest, AppendContinuesAtTheMarkInTheLastBlock) {
    const std::string a128(128, 'a');
    struct AppendCase {
        const char* what;
        bool exists;
        std::string before;
        std::string after;
    };
    const AppendCase cases[] = {
        {"new file", false, "", "AB" + ctrlZ},
        {"empty file", true, "", "AB" + ctrlZ},
        {"ends with the mark", true, "old" + ctrlZ, "oldAB" + ctrlZ},
        {"no mark", true, "old", "oldAB" + ctrlZ},
        {"only the mark", true, ctrlZ, "AB" + ctrlZ},
        {"padded block", true, a128 + "b" + std::string(127, '\x1a'), a128 + "bAB" + ctrlZ},
        {"mark in an earlier block only", true, "x" + ctrlZ + a128 + "tail", "x" + ctrlZ + a128 + "tailAB" + ctrlZ},
        {"mark inside a single full block", true, std::string(50, 'c') + ctrlZ + std::string(77, 'd'),
         std::string(50, 'c') + "AB" + ctrlZ},
    };
    for (const AppendCase& c : cases) {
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
    EXPECT_EQ(readBytes("RECEIVE.TXT"), "AB\r\n");
    fileCloseAll(dos);
    EXPECT_EQ(readBytes("RECEIVE.TXT"), "AB\r\n" + ctrlZ);
}

TEST_F(DosFilesTest, AppendToAFullDeviceFailsTheWrite) {
    ASSERT_EQ(fileOpen(dos, 4, "/dev/full", FileMode::Append), 0);
    EXPECT_EQ(fileWrite(dos, 4, "AB"), ENOSPC);
    EXPECT_EQ(fileClose(dos, 4), ENOSPC);
    EXPECT_FALSE(fileIsOpen(dos, 4));
}

TEST_F(DosFilesTest, NamesMatchWithoutRegardToCaseExactFirst) {
    writeBytes("msg1", "lower");
    std::string line;
    ASSERT_EQ(fileOpen(dos, 3, "MSG1", FileMode::Input), 0);
    EXPECT_EQ(fileName(dos, 3), "MSG1");
    EXPECT_TRUE(fileReadLine(dos, 3, line));
    EXPECT_EQ(line, "lower");
    fileClose(dos, 3);

    writeBytes("MSG1", "upper");
    ASSERT_EQ(fileOpen(dos, 3, "msg1", FileMode::Input), 0);
    EXPECT_TRUE(fileReadLine(dos, 3, line));
    EXPECT_EQ(line, "lower");
    fileClose(dos, 3);
    ASSERT_EQ(fileOpen(dos, 3, "MSG1", FileMode::Input), 0);
    EXPECT_TRUE(fileReadLine(dos, 3, line));
    EXPECT_EQ(line, "upper");
    fileClose(dos, 3);

    ASSERT_EQ(mkdir("sub", 0777), 0);
    writeBytes("sub/Msg2", "inside");
    ASSERT_EQ(fileOpen(dos, 3, folder.file("sub/MSG2"), FileMode::Input), 0);
    EXPECT_TRUE(fileReadLine(dos, 3, line));
    EXPECT_EQ(line, "inside");
    fileClose(dos, 3);
    EXPECT_EQ(fileOpen(dos, 3, "SUB/MSG2", FileMode::Input), ENOENT);  // only the last part

    // Writing reaches the same entry, so no second file appears beside it.
    ASSERT_EQ(fileOpen(dos, 3, "sub/msg2", FileMode::Output), 0);
    EXPECT_EQ(fileClose(dos, 3), 0);
    ASSERT_EQ(fileOpen(dos, 4, "sub/MSG2", FileMode::Append), 0);
    EXPECT_EQ(fileWrite(dos, 4, "x"), 0);
    EXPECT_EQ(fileClose(dos, 4), 0);
    EXPECT_EQ(entries("sub"), std::vector<std::string>{"Msg2"});
    EXPECT_EQ(readBytes("sub/Msg2"), "x" + ctrlZ);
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
    EXPECT_EQ(fileClose(dos, 3), 0);

    writeBytes("PARMS.ARF", "75,N,7\r\n\x1a");
    ASSERT_EQ(fileOpen(dos, 3, "PARMS.ARF", FileMode::Input), 0);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(fileReadItem(dos, 3, item));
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
    EXPECT_EQ(line, "");
    EXPECT_EQ(fileClose(dos, 4), 0);
    EXPECT_FALSE(fileIsOpen(dos, 4));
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
    EXPECT_EQ(readBytes("PERSNLIZ.TXT"), "CQ\r\n");
    EXPECT_EQ(readBytes("RECEIVE.TXT"), "RX" + ctrlZ);
}

}  // namespace
