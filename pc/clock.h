// The DOS date and time of day, from the system's local time.
#pragma once

#include <string>

struct ClockReading {
    int year = 1980, month = 1, day = 1;
    int hour = 0, minute = 0, second = 0, hundredths = 0;
};

ClockReading readClock();
// Seconds since the epoch, and a time of them as UTC whatever TZ says (the log's clock).
long long utcSeconds();
ClockReading utcClockOf(long long seconds);
// "HHMM" in UTC.
std::string utcHoursMinutes(long long seconds);

// "MM-DD-YYYY"
std::string dateTextOf(const ClockReading& reading);
// "HH:MM:SS", rounded to the nearest second: 50 hundredths or more round up, carrying
// into minutes and hours (23:59:59.50 shows 00:00:00).
std::string timeTextOf(const ClockReading& reading);

std::string dateText();
std::string timeText();

// Milliseconds until timeText next shows a different second (at the next half second).
int millisecondsToNextShownSecond();
