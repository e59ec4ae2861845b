// Audio files: a recording read as mono samples (one channel of it, any sample format the
// sound-file library reads exactly, the library loaded when a recording is first opened), in
// pieces and once, from a file, a FIFO or a pipe; and samples written as a 16-bit mono WAV
// file, in pieces as time goes or whole, by zep itself.
// Operations that can fail answer a Failure: an errno, a code of base/failure.h (the library
// cannot be loaded) or one of the codes below, which the record's own words complete.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/failure.h"

inline constexpr int lowestSampleRate = 8000;
inline constexpr int highestSampleRate = 48000;

// A recording read in pieces: by a line of tones in real time, by --decode as fast as it can.
// The input is opened once and read once, front to back, so a FIFO or a pipe reads as a file
// does; a WAV file arriving through one is read to its end, whatever length its header gives
// (a recorder writing to a pipe cannot know it).
struct RecordingReader {
    void* file = nullptr;  // the library's handle and the input under it
    double sampleRate = 0;
    int channels = 1;
    int channel = 0;      // the one read, 0 the first; may be set after opening
    bool stream = false;  // not a regular file: it comes as it is written
    // A regular WAV file shorter than its header says (a copy or a download cut off): the
    // seconds its header promised; 0 when it is whole or says no length.
    double promisedSeconds = 0;
    bool atEnd = false;  // the last sample has been read, or the input failed
    std::vector<float> block;
    std::string failureWords;  // of the last failure with a code below that needs them
};

// The reader's failures without an errno.
inline constexpr Failure recordingIsFolder = -60;
inline constexpr Failure recordingIsEmpty = -61;
inline constexpr Failure recordingNotExact = -62;    // a sample format the library reads inexactly
inline constexpr Failure recordingRateRefused = -63;  // not from lowestSampleRate to highestSampleRate
inline constexpr Failure recordingUnreadable = -64;   // the library's own complaint

Failure openRecordingReader(const std::string& path, RecordingReader& reader);
// Reads `fd` (standard input); closeRecordingReader leaves it open.
Failure openRecordingReader(int fd, RecordingReader& reader);
// Appends up to `count` samples; fewer (and atEnd) at the end of the input.
Failure readRecordingPiece(RecordingReader& reader, std::size_t count, std::vector<float>& out);
void closeRecordingReader(RecordingReader& reader);  // safe on a reader never opened; keeps failureWords
// The operator's words for the reader's failure `err`.
std::string recordingFailureText(const RecordingReader& reader, Failure err);

// A whole recording's first channel, for tests and tools.
struct Recording {
    std::vector<float> samples;  // full scale 1
    double sampleRate = 0;
    double promisedSeconds = 0;  // as RecordingReader's
    std::string failureWords;    // the words for readRecording's failure
};
Failure readRecording(const std::string& path, Recording& out);

// The most sample bytes a WAV file holds: its lengths are 32-bit.
inline constexpr std::uint64_t wavDataLimit = 0xFFFFFFFFu - 36 - 1;

// A 16-bit mono WAV file written as it goes; its header is kept right after every piece, so
// the file is whole even while it is still being written, and after a crash. A write that
// fails (a full disk, or the format's own limit reached) keeps everything written before it
// as a whole file, and nothing more is written.
struct RecordingWriter {
    int fd = -1;
    int sampleRate = 0;
    std::uint64_t dataBytes = 0;             // samples written whole, two bytes each
    std::uint64_t dataLimit = wavDataLimit;  // tests give a smaller one
    Failure failure = 0;  // the first failure to write, kept: a later piece would hide it
};

// The writer's failures without an errno.
inline constexpr Failure recordingIsPipe = -65;  // a FIFO or socket: the header could not be kept
inline constexpr Failure recordingFull = -66;    // dataLimit reached

Failure openRecordingWriter(const std::string& path, int sampleRate, RecordingWriter& writer);
// Of a piece that passes dataLimit, what fits is written before the failure is answered.
Failure writeRecordingPiece(RecordingWriter& writer, std::span<const float> samples);
// Finalises the file; answers the first failure of any write. Safe on a writer never opened.
Failure closeRecordingWriter(RecordingWriter& writer);
Failure writeRecording(const std::string& path, std::span<const float> samples, int sampleRate);
// The operator's words for the writer's failure `err`.
std::string recordingWriterFailureText(const RecordingWriter& writer, Failure err);
