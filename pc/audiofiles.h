// The two file commands of the software terminal unit: a text to the tones that send it in
// Baudot (a WAV file), and a recording to the text it copies. They run before, and without,
// the terminal and the serial port.
#pragma once

#include <cstdio>
#include <string>

struct ToneOptions {
    double baud = 45.45;
    double mark = 2125;
    double shift = 170;
    bool reverse = false;
    int sampleRate = 48000;  // of the file written
};

// Exit statuses; a failure is reported on stderr as "zep: FILE: reason".
int encodeToFile(const ToneOptions& options, std::FILE* text, const std::string& outPath);
int decodeFile(const ToneOptions& options, const std::string& inPath, std::FILE* text);
