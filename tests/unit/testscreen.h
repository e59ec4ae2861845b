// The screen for tests: a fresh TerminalState per test, and the characters and cells of a
// video page by 0-based row and column (a fixture that counts from 1 converts).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/terminalstate.h"
#include "pc/video.h"

// A fixture with a fresh record of its own, reached as `t`.
struct TerminalTest : ::testing::Test {
    std::unique_ptr<TerminalState> state = std::make_unique<TerminalState>();
    TerminalState& t = *state;
};

inline const Cell& pageCell(const VideoPage& page, int row, int column) {
    return page.cells[static_cast<std::size_t>(row * screenColumns + column)];
}

inline std::string withoutTrailingBlanks(const std::string& text) {
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

// All 80 characters of the row, blanks included.
inline std::string pageRowChars(const VideoPage& page, int row) {
    std::string text;
    for (int column = 0; column < screenColumns; ++column) text += static_cast<char>(pageCell(page, row, column).ch);
    return text;
}

// The row's text up to its last non-blank.
inline std::string pageRow(const VideoPage& page, int row) {
    return withoutTrailingBlanks(pageRowChars(page, row));
}

// The first `count` rows, each up to its last non-blank.
inline std::vector<std::string> pageRows(const VideoPage& page, int count) {
    std::vector<std::string> texts;
    for (int row = 0; row < count; ++row) texts.push_back(pageRow(page, row));
    return texts;
}
