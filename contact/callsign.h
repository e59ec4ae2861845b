// Which words of received text can be a station's call sign: the word a click takes as the
// other station's call. Punctuation around it is dropped; what is left must mix letters and
// digits, may hold a slash (DL1ABC/P, PA/DL1ABC), and is at most 10 characters.
#pragma once

#include <optional>
#include <string>
#include <string_view>

inline constexpr std::size_t longestCall = 10;

// The call in `word`, in capitals; none when the word cannot be one.
std::optional<std::string> callFromWord(std::string_view word);
