#include "pc/textreader.h"

#include <algorithm>
#include <cerrno>
#include <unistd.h>

#include "base/chars.h"

namespace {

constexpr int endOfText = -1;

// Replaces the buffer with the next bytes, cut at a Ctrl-Z.
void refill(TextSource& text) {
    text.buffer.clear();
    text.pos = 0;
    if (text.ended) return;
    if (text.fd < 0) {
        const std::size_t n = std::min(text.capacity, text.memory.size());
        text.buffer.assign(text.memory.substr(0, n));
        text.memory.remove_prefix(n);
    } else {
        // Grown read by read, so a short file costs neither a full buffer's zeroing nor its pages.
        text.buffer.resize(std::min(text.capacity, text.readSize));
        text.readSize = std::min(text.capacity, text.readSize * 2);
        ssize_t n;
        do {
            n = read(text.fd, text.buffer.data(), text.buffer.size());
        } while (n < 0 && errno == EINTR);
        if (n < 0) text.error = errno;
        text.buffer.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    }
    if (text.buffer.empty()) text.ended = true;
    if (const std::size_t mark = text.buffer.find(ctrlZ); mark != std::string::npos) {
        text.buffer.resize(mark);
        text.ended = true;
    }
}

// The next character, NULs skipped, or endOfText.
int peekByte(TextSource& text) {
    for (;;) {
        while (text.pos < text.buffer.size()) {
            const char c = text.buffer[text.pos];
            if (c != '\0') return static_cast<unsigned char>(c);
            ++text.pos;
        }
        if (text.ended) return endOfText;
        refill(text);
    }
}

void takeByte(TextSource& text) { ++text.pos; }

bool isBlank(int c) { return c == ' ' || c == '\t'; }
bool isLineEnd(int c) { return c == CR || c == LF; }
bool isSeparator(int c) { return c == ',' || isLineEnd(c); }

// Steps over the comma or line end that ends an item, if any; CR LF counts as one.
void skipSeparator(TextSource& text) {
    const int c = peekByte(text);
    if (c == endOfText) return;
    takeByte(text);
    if (c == CR && peekByte(text) == LF) takeByte(text);
}

void keep(std::string& item, int c) {
    if (item.size() < maxLineLength) item += static_cast<char>(c);
}

// The text between the quotes; the separator that ends the item is left.
void quotedItem(TextSource& text, std::string& item) {
    takeByte(text);
    int c;
    while ((c = peekByte(text)) != endOfText && c != '"' && !isLineEnd(c)) {
        keep(item, c);
        takeByte(text);
    }
    if (c == '"') takeByte(text);
    while ((c = peekByte(text)) != endOfText && !isSeparator(c)) takeByte(text);
}

// Blanks are held back until a character follows them, so that trailing blanks are
// dropped; only as many as the item has room for are held.
void plainItem(TextSource& text, std::string& item) {
    std::string blanks;
    int c;
    while ((c = peekByte(text)) != endOfText && !isSeparator(c)) {
        if (!isBlank(c)) {
            item += blanks;
            blanks.clear();
            keep(item, c);
        } else if (item.size() + blanks.size() < maxLineLength) {
            blanks += static_cast<char>(c);
        }
        takeByte(text);
    }
}

Failure scanForCr(TextSource& text) {
    bool crSeen = false;
    while (!crSeen && !text.ended) {
        refill(text);
        crSeen = text.buffer.find(CR) != std::string::npos;
    }
    text.lfEndsLines = !crSeen;
    return text.error;
}

}  // namespace

Failure textFromFile(TextSource& text, int fd, std::size_t capacity) {
    text = TextSource{};
    text.fd = fd;
    text.capacity = capacity;
    if (const Failure err = scanForCr(text); err != 0) return err;
    if (lseek(fd, 0, SEEK_SET) < 0) return errno;
    text.buffer.clear();
    text.readSize = TextSource{}.readSize;
    text.pos = 0;
    text.ended = false;
    return 0;
}

TextSource textFromMemory(std::string_view bytes, std::size_t capacity) {
    TextSource text;
    text.memory = bytes;
    text.capacity = capacity;
    scanForCr(text);
    text.memory = bytes;
    text.buffer.clear();
    text.pos = 0;
    text.ended = false;
    return text;
}

bool textAtEnd(TextSource& text) { return peekByte(text) == endOfText; }

bool readTextLine(TextSource& text, std::string& line, FullLine full) {
    line.clear();
    if (textAtEnd(text)) return false;
    bool afterLf = false;
    int c;
    while ((c = peekByte(text)) != endOfText) {
        const bool ends = (c == CR && !afterLf) || (c == LF && text.lfEndsLines);
        if (line.size() == maxLineLength && !(ends && full == FullLine::EndsIt)) break;
        takeByte(text);
        if (c == CR && !afterLf) {
            if (peekByte(text) == LF) takeByte(text);
            return true;
        }
        if (ends) return true;
        line += static_cast<char>(c);
        afterLf = c == LF;
    }
    return true;
}

bool readItem(TextSource& text, std::string& item) {
    item.clear();
    int c;
    while ((c = peekByte(text)) != endOfText && isBlank(c)) takeByte(text);
    if (c == endOfText) return false;
    if (c == '"')
        quotedItem(text, item);
    else
        plainItem(text, item);
    skipSeparator(text);
    return true;
}
