// Audio files through libsndfile: a recording read as mono samples (the first channel, any
// sample format the file holds), and samples written as a 16-bit mono WAV file.
#pragma once

#include <span>
#include <string>
#include <vector>

struct Recording {
    std::vector<float> samples;  // full scale 1
    double sampleRate = 0;
};

inline constexpr int lowestSampleRate = 8000;
inline constexpr int highestSampleRate = 48000;

// Empty on success, otherwise the reason in words.
std::string readRecording(const std::string& path, Recording& out);
std::string writeRecording(const std::string& path, std::span<const float> samples, int sampleRate);
