/*
 * Checks how clock readings become text and how long the wait for the next shown second may last.
 * Fixed readings give exact texts; calls that take no reading are held to a length or a range.
 */
#include <gtest/gtest.h>

#include "pc/clock.h"

namespace {

TEST(Clock, TimeRoundsToTheNearestSecondCarryingOver) {
    struct Case {
        int hour, minute, second, hundredths;
        const char* shown;
    };
    // 49 hundredths stay and 50 round up; the carry can run through to the hour, and 23:59:59.50
    // wraps to 00:00:00, not 24:00:00.
    const Case cases[] = {
        {14, 5, 30, 0, "14:05:30"},  {14, 5, 30, 49, "14:05:30"}, {14, 5, 30, 50, "14:05:31"},
        {14, 5, 59, 50, "14:06:00"}, {13, 59, 59, 50, "14:00:00"}, {9, 59, 59, 99, "10:00:00"},
        {23, 59, 59, 50, "00:00:00"}, {0, 0, 0, 0, "00:00:00"},
    };
    for (const Case& c : cases) {
        ClockReading reading;
        reading.hour = c.hour;
        reading.minute = c.minute;
        reading.second = c.second;
        reading.hundredths = c.hundredths;
        EXPECT_EQ(timeTextOf(reading), c.shown) << c.hour << ":" << c.minute << ":" << c.second << "." << c.hundredths;
    }
}

TEST(Clock, DateIsMonthDayYear) {
    ClockReading reading;
    reading.year = 2026;
    reading.month = 3;
    reading.day = 7;
    EXPECT_EQ(dateTextOf(reading), "03-07-2026");
    EXPECT_EQ(dateText().size(), 10u);
    EXPECT_EQ(timeText().size(), 8u);
}

TEST(Clock, NextShownSecondIsWithinASecond) {
    const int ms = millisecondsToNextShownSecond();
    EXPECT_GT(ms, 0);
    EXPECT_LE(ms, 1001);
}

}  // namespace
