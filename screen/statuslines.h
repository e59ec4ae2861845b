// The texts on the bars of the terminal screen: mode name, date and time, mode label, file
// name, the key legend of the mode and, in receive mode, four on/off indicators. Written
// with the console text output in the current colour; the windows are never touched.
#pragma once

#include <string>
#include <string_view>

struct Video;

struct TerminalState;

// The cells of `text` at row and column (1-based) that differ from `shown`, what they held
// when last written there, in the current colour: the bars' fields redrawn where they changed.
void writeChangedCells(Video& video, int row, int column, std::string_view text, std::string_view shown);

// Line code and speed: speedLabel in Baudot, the first four characters of asciiParams and "A".
std::string modeLabel(const TerminalState& t);

void drawReceiveScreen(TerminalState& t);
void drawTransmitScreen(TerminalState& t);
void showCrIndicator(TerminalState& t);
void showPrinterIndicator(TerminalState& t);
void showCaptureIndicator(TerminalState& t);
void showUnshiftIndicator(TerminalState& t);
// Transmit mode on a line that keys a transmitter: how long it has been keyed and its
// time-out ("KEYED 1:05 of 10:00"), from column 1 of the status bar, which the mode leaves
// blank; rewritten where it changed. The bar colour is left current.
void showKeyedTime(TerminalState& t);
