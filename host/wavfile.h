// Audio files through libsndfile: a recording read as mono samples (the first channel, any
// sample format the file holds), and samples written as a 16-bit mono WAV file; whole, or in
// pieces as time goes.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

struct Recording {
    std::vector<float> samples;  // full scale 1
    double sampleRate = 0;
    // A WAV file shorter than its header says (a copy or a download cut off): the seconds
    // its header promised; 0 when the file is whole or says no length.
    double promisedSeconds = 0;
};

inline constexpr int lowestSampleRate = 8000;
inline constexpr int highestSampleRate = 48000;

// Empty on success, otherwise the reason in words.
std::string readRecording(const std::string& path, Recording& out);
std::string writeRecording(const std::string& path, std::span<const float> samples, int sampleRate);

// A recording read in pieces, as a line of tones plays it in real time: the first channel,
// any sample format. Empty texts on success, otherwise the reason in words.
struct RecordingReader {
    void* file = nullptr;  // the library's handle
    double sampleRate = 0;
    int channels = 1;
    bool atEnd = false;  // the last sample has been read, or the file failed
    std::vector<float> block;
};
std::string openRecordingReader(const std::string& path, RecordingReader& reader);
// Appends up to `count` samples; fewer (and atEnd) at the end of the file.
std::string readRecordingPiece(RecordingReader& reader, std::size_t count, std::vector<float>& out);
void closeRecordingReader(RecordingReader& reader);  // safe on a reader never opened

// A 16-bit mono WAV file written as it goes; its header is kept right after every piece, so
// the file is whole even while it is still being written, and after a crash. A write that
// fails (a full disk) keeps everything written before it as a whole file, and nothing more
// is written.
struct RecordingWriter {
    int fd = -1;
    int sampleRate = 0;
    std::size_t dataBytes = 0;  // samples written whole, two bytes each
    std::string failure;        // the first failure to write, kept: a later piece would hide it
};
std::string openRecordingWriter(const std::string& path, int sampleRate, RecordingWriter& writer);
std::string writeRecordingPiece(RecordingWriter& writer, std::span<const float> samples);
// Finalises the file; answers the first failure of any write. Safe on a writer never opened.
std::string closeRecordingWriter(RecordingWriter& writer);
