// WAV files written in pieces and read back: a file stays whole whatever stops the writing.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "app/filecommands.h"
#include "host/wavfile.h"
#include "testfiles.h"

namespace {

// A disk that fills while the transmitted audio is written: what went in before stays a whole
// file, and nothing after the failure is written.
TEST(RecordingWriter, AFullDiskKeepsWhatWasWrittenWhole) {
    TempFolder folder;
    ASSERT_TRUE(folder.ready());
    const std::string path = folder.file("out.wav");
    const std::vector<float> piece(1000, 0.25f);  // 2000 bytes each
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{11000, 11000};  // the header and five pieces
        setrlimit(RLIMIT_FSIZE, &limit);
        RecordingWriter w;
        if (openRecordingWriter(path, 8000, w) != 0) _exit(2);
        int pieces = 0;
        while (writeRecordingPiece(w, piece) == 0 && pieces < 100) ++pieces;
        const bool keptFailing = writeRecordingPiece(w, piece) == EFBIG;
        closeRecordingWriter(w);
        _exit(pieces == 5 && keptFailing ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    Recording r;
    ASSERT_EQ(readRecording(path, r), 0);
    EXPECT_EQ(r.samples.size(), 5000u);
    EXPECT_NEAR(r.samples.back(), 0.25f, 1e-3f);
}

// The format's 32-bit lengths, brought within reach: the piece that passes the limit is
// written as far as it fits, the failure says so, and the file is whole.
TEST(RecordingWriter, StopsWholeAtTheFormatsLimit) {
    TempFolder folder;
    ASSERT_TRUE(folder.ready());
    const std::string path = folder.file("out.wav");
    RecordingWriter w;
    w.dataLimit = 2000;
    ASSERT_EQ(openRecordingWriter(path, 8000, w), 0);
    const std::vector<float> piece(600, 0.5f);
    EXPECT_EQ(writeRecordingPiece(w, piece), 0);
    EXPECT_EQ(writeRecordingPiece(w, piece), recordingFull);
    const std::string full = recordingWriterFailureText(w, recordingFull);
    EXPECT_NE(full.find("a WAV file holds at most"), std::string::npos) << full;
    EXPECT_EQ(writeRecordingPiece(w, piece), recordingFull);
    EXPECT_EQ(closeRecordingWriter(w), recordingFull);
    Recording r;
    ASSERT_EQ(readRecording(path, r), 0);
    EXPECT_EQ(r.samples.size(), 1000u);
    EXPECT_EQ(readBytes(path).size(), 44u + 2000u);
}

// --encode stops reading its text there, with exit status 1, and leaves the tones that fit.
TEST(EncodeToFile, RefusesPastTheFormatsLimitAndKeepsWhatFits) {
    TempFolder folder;
    ASSERT_TRUE(folder.ready());
    std::FILE* text = std::tmpfile();
    ASSERT_NE(text, nullptr);
    for (int i = 0; i < 20000; ++i) std::fputs("CQ CQ DE DL1ABC ", text);
    std::rewind(text);
    const ToneOptions tones{.sampleRate = 8000};
    const std::uint64_t limit = 400000;  // 25 s: well short of the text
    const int status = encodeToFile(tones, text, folder.file("out.wav"), limit);
    EXPECT_EQ(status, 1);
    EXPECT_LT(std::ftell(text), 20000 * 16);  // a piece of it, not all
    std::fclose(text);
    Recording r;
    ASSERT_EQ(readRecording(folder.file("out.wav"), r), 0);
    EXPECT_EQ(r.samples.size(), limit / 2);
}

}  // namespace
