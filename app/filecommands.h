// The two file commands of the software terminal unit: a text to the tones that send it in
// Baudot (a WAV file), and a recording to the text it copies. They run before, and without,
// the terminal and the serial port, and work piece by piece: memory stays the same whatever
// the length, and the copy is printed as it is made.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "tu/toneoptions.h"

// Exit statuses; a failure is reported on stderr as "zep: FILE: reason". `dataLimit`, the
// most sample bytes written (0: the WAV format's own), is for tests.
int encodeToFile(const ToneOptions& options, std::FILE* text, const std::string& outPath, std::uint64_t dataLimit = 0);
// `inPath` "-" reads standard input. A recording in which nothing was copied is said on
// stderr, with exit status 0: a quiet band is no failure, and the empty copy tells a script.
int decodeFile(const DecodeOptions& options, const std::string& inPath, std::FILE* text);
