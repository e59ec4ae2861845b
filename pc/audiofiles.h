// The two file commands of the software terminal unit: a text to the tones that send it in
// Baudot (a WAV file), and a recording to the text it copies. They run before, and without,
// the terminal and the serial port.
#pragma once

#include <cstdio>
#include <string>

#include "pc/audiooptions.h"

// Exit statuses; a failure is reported on stderr as "zep: FILE: reason".
int encodeToFile(const ToneOptions& options, std::FILE* text, const std::string& outPath);
int decodeFile(const ToneOptions& options, bool afc, const std::string& inPath, std::FILE* text);
