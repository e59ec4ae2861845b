/*
 * Checks the queue between stored and taken keys: order is kept, and Caps Lock and paste marks are
 * dealt with on the way in, so neither the toggle nor a mark comes out as a key.
 */
#include <gtest/gtest.h>

#include "pc/keyboard.h"

namespace {

// All 1001 keys are stored before the first is taken. Taking from an empty queue gives an empty
// key.
TEST(Keyboard, KeepsEveryKeyInOrder) {
    Keyboard keyboard;
    for (int i = 0; i < 1000; ++i) keyboardStore(keyboard, KeyText(1, static_cast<char>('0' + i % 10)));
    keyboardStore(keyboard, extendedKey(ScanCode::f1));
    for (int i = 0; i < 1000; ++i) EXPECT_EQ(keyboardTake(keyboard), KeyText(1, static_cast<char>('0' + i % 10)));
    EXPECT_EQ(keyboardTake(keyboard), extendedKey(ScanCode::f1));
    EXPECT_EQ(keyboardTake(keyboard), "");
}

// Keys stored before the toggle stay inverted even though they are taken after it.
TEST(Keyboard, CapsLockInvertsLettersAndF12TogglesIt) {
    Keyboard keyboard;
    keyboard.capsLock = true;
    for (const char* key : {"a", "B", "1", "\x0d"}) keyboardStore(keyboard, key);
    keyboardStore(keyboard, extendedKey(capsLockToggleScanCode));
    EXPECT_FALSE(keyboard.capsLock);
    keyboardStore(keyboard, "a");
    for (const char* expected : {"A", "b", "1", "\x0d", "a"}) EXPECT_EQ(keyboardTake(keyboard), expected);
    EXPECT_TRUE(keyboard.buffer.empty());  // the toggle itself is not a key
}

TEST(Keyboard, PastedLettersKeepTheirCase) {
    Keyboard keyboard;
    keyboard.capsLock = true;
    for (const KeyText& key : {KeyText("a"), pasteStartKey, KeyText("L"), KeyText("i"), pasteEndKey, KeyText("b")})
        keyboardStore(keyboard, key);
    for (const char* expected : {"A", "L", "i", "B"}) EXPECT_EQ(keyboardTake(keyboard), expected);
    EXPECT_TRUE(keyboard.buffer.empty()) << "the marks are no keys";
}

}  // namespace
