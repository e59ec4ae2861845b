#include "contact/callsign.h"

namespace {

bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isCallCharacter(char c) { return isLetter(c) || isDigit(c) || c == '/'; }

}  // namespace

std::optional<std::string> callFromWord(std::string_view word) {
    // Dropped at either end: what text puts beside a call ("DE DL1ABC," "<DL1ABC>" "(DL1ABC)"),
    // slashes too, as a portable suffix never ends a call with one.
    while (!word.empty() && !isLetter(word.front()) && !isDigit(word.front())) word.remove_prefix(1);
    while (!word.empty() && !isLetter(word.back()) && !isDigit(word.back())) word.remove_suffix(1);
    if (word.empty() || word.size() > longestCall) return std::nullopt;
    bool letter = false, digit = false;
    std::string call;
    for (const char c : word) {
        if (!isCallCharacter(c)) return std::nullopt;
        letter = letter || isLetter(c);
        digit = digit || isDigit(c);
        call += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    if (!letter || !digit || call.find("//") != std::string::npos) return std::nullopt;
    return call;
}
