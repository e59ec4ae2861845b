// The screen for tests: a fresh TerminalState per test, and the characters and cells of a
// video page by 0-based row and column (a fixture that counts from 1 converts).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "pc/video.h"
#include "state/terminalstate.h"
#include "testfiles.h"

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

// A dialog's world: the defaults of a run, a cleared console, a fresh folder as the current
// directory, and keys typed ahead one per byte ("\r" is Enter).
struct DialogTest : TerminalTest {
    TempFolder folder{enterFolder};

    void SetUp() override {
        ASSERT_TRUE(folder.ready());
        setStartUpDefaults(t);
        consoleClear(t.pc.video);
    }
    void TearDown() override { ASSERT_TRUE(folder.remove()); }
    void type(const std::string& keys) {
        for (const char c : keys) keyboardStore(t.pc.keyboard, KeyText(1, c));
    }
    std::vector<std::string> rows(int count) { return pageRows(pageWritten(t.pc.video), count); }
};
