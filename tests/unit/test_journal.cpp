// The log's file: appended record by record, on the disk before an append succeeds, and cut
// back to its last whole record when an append fails.
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

#include "pc/journal.h"
#include "testfiles.h"

namespace {

TEST(Journal, AppendsAndSaysWhenTheFileWasNew) {
    TempFolder folder;
    ASSERT_TRUE(folder.ready());
    Journal j{.path = folder.file("zep.adi")};
    std::string content;
    EXPECT_EQ(journalRead(j.path, content), ENOENT);
    ASSERT_EQ(journalAppend(j, "HEAD\n", "ONE\n"), 0);
    ASSERT_EQ(journalAppend(j, "HEAD\n", "TWO\n"), 0);
    journalClose(j);
    ASSERT_EQ(journalRead(j.path, content), 0);
    EXPECT_EQ(content, "HEAD\nONE\nTWO\n");
}

TEST(Journal, OnlyARegularFileIsTaken) {
    TempFolder folder;
    ASSERT_TRUE(folder.ready());
    ASSERT_EQ(mkfifo(folder.file("fifo").c_str(), 0600), 0);
    std::string content;
    EXPECT_EQ(journalRead(folder.path, content), EISDIR);
    EXPECT_EQ(journalRead(folder.file("fifo"), content), ENXIO);  // at once, never waiting for a writer
    Journal fifo{.path = folder.file("fifo")};
    EXPECT_EQ(journalAppend(fifo, "", "X"), ENXIO);
    Journal device{.path = "/dev/null"};
    EXPECT_EQ(journalAppend(device, "", "X"), ENXIO);
}

// A disk that fills in the middle of a record leaves the records before it, whole.
TEST(Journal, AFailedAppendIsCutBackToTheLastWholeRecord) {
    TempFolder folder;
    ASSERT_TRUE(folder.ready());
    Journal j{.path = folder.file("zep.adi")};
    ASSERT_EQ(journalAppend(j, "", "FIRST RECORD\n"), 0);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 20;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const Failure err = journalAppend(j, "", "SECOND RECORD, TOO LONG\n");
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(err, EFBIG);
    EXPECT_EQ(readBytes(j.path), "FIRST RECORD\n");
    ASSERT_EQ(journalAppend(j, "", "SECOND\n"), 0);  // the contact's next try
    journalClose(j);
    EXPECT_EQ(readBytes(j.path), "FIRST RECORD\nSECOND\n");
}

}  // namespace
