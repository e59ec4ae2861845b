#include "pc/clock.h"

#include <cstdio>
#include <ctime>

namespace {

// Called for the clock on every idle pass: no formatting machinery for two digits.
std::string twoDigits(int n) {
    n %= 100;
    if (n < 0) {
        char text[4];
        std::snprintf(text, sizeof text, "%02d", n);
        return text;
    }
    return {static_cast<char>('0' + n / 10), static_cast<char>('0' + n % 10)};
}

}  // namespace

ClockReading readClock() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    ClockReading reading;
    reading.year = local.tm_year + 1900;
    reading.month = local.tm_mon + 1;
    reading.day = local.tm_mday;
    reading.hour = local.tm_hour;
    reading.minute = local.tm_min;
    reading.second = local.tm_sec > 59 ? 59 : local.tm_sec;
    reading.hundredths = static_cast<int>(now.tv_nsec / 10'000'000);
    return reading;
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
    seconds %= 24 * 60 * 60;
    return twoDigits(seconds / 3600) + ":" + twoDigits(seconds / 60 % 60) + ":" + twoDigits(seconds % 60);
}

std::string dateText() { return dateTextOf(readClock()); }
std::string timeText() { return timeTextOf(readClock()); }

int millisecondsToNextShownSecond() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const long ms = now.tv_nsec / 1'000'000;
    const long untilHalf = ms < 500 ? 500 - ms : 1500 - ms;
    return static_cast<int>(untilHalf) + 1;
}
