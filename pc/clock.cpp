/*
 * Reads the system clock and turns it into calendar fields and fixed-width date and time text.
 * Local readings go through a one-second cache; UTC ones start from a count of seconds and bypass
 * it. timeTextOf rounds at the half second, and millisecondsToNextShownSecond aims at that same
 * boundary, so the two must change together.
 */
#include "pc/clock.h"

#include <cstdio>
#include <ctime>

namespace {

// The clock is read on every idle pass, many times a second: the local time is worked out
// once for each second.
const tm& localTimeOf(time_t seconds) {
    // The reference handed out is to this shared cache, which is overwritten when the second
    // changes, so a caller must copy the fields at once.
    static time_t cachedSeconds = -1;
    static tm cached{};
    if (seconds != cachedSeconds) {
        localtime_r(&seconds, &cached);
        cachedSeconds = seconds;
    }
    return cached;
}

void putTwoDigits(char* to, int n) {
    // Brings n into 0 to 99, negatives included: 107 gives 07, -1 gives 99.
    n = (n % 100 + 100) % 100;
    to[0] = static_cast<char>('0' + n / 10);
    to[1] = static_cast<char>('0' + n % 10);
}

}  // namespace

ClockReading readClock() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const tm& local = localTimeOf(now.tv_sec);
    ClockReading reading;
    reading.year = local.tm_year + 1900;
    reading.month = local.tm_mon + 1;
    reading.day = local.tm_mday;
    reading.hour = local.tm_hour;
    reading.minute = local.tm_min;
    // A leap second, 60 in tm_sec, is held at 59.
    reading.second = local.tm_sec > 59 ? 59 : local.tm_sec;
    reading.hundredths = static_cast<int>(now.tv_nsec / 10'000'000);
    return reading;
}

long long utcSeconds() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<long long>(now.tv_sec);
}

ClockReading utcClockOf(long long seconds) {
    const auto t = static_cast<std::time_t>(seconds);
    std::tm utc{};
    gmtime_r(&t, &utc);
    return ClockReading{utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min,
                        utc.tm_sec > 59 ? 59 : utc.tm_sec, 0};
}

std::string utcHoursMinutes(long long seconds) {
    const ClockReading c = utcClockOf(seconds);
    char text[16];
    std::snprintf(text, sizeof text, "%02d%02d", c.hour % 100, c.minute % 100);
    return text;
}

std::string dateTextOf(const ClockReading& reading) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d-%02d-%04d", reading.month % 100, reading.day % 100,
                  reading.year % 10000);
    return text;
}

std::string timeTextOf(const ClockReading& reading) {
    int seconds = (reading.hour * 60 + reading.minute) * 60 + reading.second;
    if (reading.hundredths >= 50) ++seconds;
    seconds = (seconds % (24 * 60 * 60) + 24 * 60 * 60) % (24 * 60 * 60);
    char text[8] = {0, 0, ':', 0, 0, ':', 0, 0};
    putTwoDigits(text, seconds / 3600);
    putTwoDigits(text + 3, seconds / 60 % 60);
    putTwoDigits(text + 6, seconds % 60);
    return std::string(text, sizeof text);
}

std::string dateText() { return dateTextOf(readClock()); }
std::string timeText() { return timeTextOf(readClock()); }

int millisecondsToNextShownSecond() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const long ms = now.tv_nsec / 1'000'000;
    // At 200 ms it is 300 ms to the half second; at 700 ms it is 800.
    const long untilHalf = ms < 500 ? 500 - ms : 1500 - ms;
    // ms is rounded down, so untilHalf is already long enough; one more millisecond puts the end
    // of the wait past the boundary. The result runs from 2 to 1001.
    return static_cast<int>(untilHalf) + 1;
}
