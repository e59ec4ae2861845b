// The control characters the program names, defined once: as keys, as received and sent
// bytes, and in DOS files. Includes nothing of the project.
#pragma once

inline constexpr char NUL = 0;
inline constexpr char BEL = 7;
inline constexpr char BS = 8;
inline constexpr char TAB = 9;
inline constexpr char LF = 10;
inline constexpr char CR = 13;
inline constexpr char ctrlZ = 26;  // DOS end of file
inline constexpr char ESC = 27;
inline constexpr char DEL = 127;
