// The tuning indicator of a line of tones, on the status bar of receive mode, in columns the
// bar leaves blank there: columns 1-20 (before "RECEIVE") show the mark and space levels as
// bars of block characters, the offset the AFC has found and whether the squelch is open;
// columns 56-60 (after the clock) show where the mark tone stands, in Hz. Transmit mode's
// bar blanks columns 1-60, so nothing of it outlives receive mode. On a line without tones
// nothing of it is written, ever. It is redrawn a few times a second, and only the cells
// that changed.
#pragma once

#include <string>

struct LineTuning;
struct TerminalState;

inline constexpr int tuningLevelsColumn = 1, tuningLevelsWidth = 20;
inline constexpr int tuningToneColumn = 56, tuningToneWidth = 5;
inline constexpr int tuningRefreshesPerSecond = 4;
// A level bar spans this many dB below full scale, in cells of four steps.
inline constexpr int levelBarCells = 4, levelBarSpanDb = 48;

// The cells of columns 1-20 and 56-60 for what the line hears (`hears` false: nothing yet).
std::string tuningLevelsText(const LineTuning& tuning, bool hears);
std::string tuningToneText(const LineTuning& tuning, bool hears);

// Both parts drawn as the line hears it now, where they differ from what was drawn; the
// bar colour is left current. Nothing on a line without tones.
void showTuningIndicator(TerminalState& t);
// The bar has just been written blank: the next showTuningIndicator draws all of it.
void forgetTuningIndicator(TerminalState& t);
// Where the mark tone stands on the air, when the line talks to the radio and has read its
// dial ("14083.125 kHz"), on the divider from radioColumn, which receive mode leaves blank.
inline constexpr int radioColumn = 41, radioWidth = 15;
std::string radioText(double signalHz);
void showRadioFrequency(TerminalState& t);
// showTuningIndicator, the radio's frequency and the waterfall below the PC screen
// (screen/waterfall.h), at most tuningRefreshesPerSecond times a second.
void refreshTuningIndicator(TerminalState& t);
// How long the receive loop's wait may last for the next refresh and the clock's next
// second; -1 (the clock alone) on a line without tones.
int tuningWaitMs(const TerminalState& t);
