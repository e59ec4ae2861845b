// The framing of a serial line as the UART model and the line behind it both see it: a rate
// given as a divisor of 115200, word length, parity, stop bits; and how the line made the
// rate. Includes nothing of the project.
#pragma once

enum class Parity { None, Even, Odd, Mark, Space };

struct SerialSetting {
    int divisor = 12;  // the line runs at 115200 / divisor baud
    int dataBits = 8;  // 5 to 8
    Parity parity = Parity::None;
    int stopBits = 1;  // 1 or 2; 2 with 5 data bits is 1.5 on the wire
    friend bool operator==(const SerialSetting&, const SerialSetting&) = default;
};

// How the rate of the last apply was made.
enum class RateMethod { Standard, CustomDivisor, NearestWhole };
