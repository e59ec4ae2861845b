#include "pc/textreader.h"

namespace {

constexpr char cr = '\r';
constexpr char lf = '\n';

std::size_t skipNuls(std::string_view data, std::size_t pos) {
    while (pos < data.size() && data[pos] == '\0') ++pos;
    return pos;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isLineEnd(char c) { return c == cr || c == lf; }
bool isSeparator(char c) { return c == ',' || isLineEnd(c); }

// Steps over the comma or line end at `pos`, if any; CR LF counts as one line end.
std::size_t skipSeparator(std::string_view data, std::size_t pos) {
    if (pos >= data.size()) return pos;
    const char c = data[pos++];
    if (c == cr) {
        pos = skipNuls(data, pos);
        if (pos < data.size() && data[pos] == lf) ++pos;
    }
    return pos;
}

std::size_t skipBlanksAndNuls(std::string_view data, std::size_t pos) {
    while (pos < data.size() && (data[pos] == '\0' || isBlank(data[pos]))) ++pos;
    return pos;
}

// The text between the quotes; the separator that ends the item is left at `pos`.
std::string quotedItem(std::string_view data, std::size_t& pos) {
    std::string item;
    ++pos;
    while (pos < data.size() && data[pos] != '"' && !isLineEnd(data[pos])) {
        if (data[pos] != '\0') item += data[pos];
        ++pos;
    }
    if (pos < data.size() && data[pos] == '"') ++pos;
    while (pos < data.size() && !isSeparator(data[pos])) ++pos;
    return item;
}

std::string plainItem(std::string_view data, std::size_t& pos) {
    std::string item;
    while (pos < data.size() && !isSeparator(data[pos])) {
        if (data[pos] != '\0') item += data[pos];
        ++pos;
    }
    while (!item.empty() && isBlank(item.back())) item.pop_back();
    return item;
}

}  // namespace

bool readTextLine(std::string_view data, std::size_t& pos, std::string& line) {
    line.clear();
    pos = skipNuls(data, pos);
    if (pos >= data.size()) return false;
    bool afterLf = false;
    while (pos < data.size() && line.size() < maxLineLength) {
        const char c = data[pos++];
        if (c == '\0') continue;
        if (c == cr && !afterLf) {
            pos = skipSeparator(data, pos - 1);
            return true;
        }
        line += c;
        afterLf = c == lf;
    }
    return true;
}

bool readItem(std::string_view data, std::size_t& pos, std::string& item) {
    item.clear();
    pos = skipBlanksAndNuls(data, pos);
    if (pos >= data.size()) return false;
    item = data[pos] == '"' ? quotedItem(data, pos) : plainItem(data, pos);
    pos = skipSeparator(data, pos);
    return true;
}
