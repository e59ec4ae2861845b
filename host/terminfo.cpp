/*
 * Finds a terminal type's compiled terminfo entry on disk, decodes it, looks up capabilities by
 * short name, and expands parameterised strings. terminfoRead walks the search folders and hands
 * each file it can read to terminfoParse, which fills a TerminfoEntry with flags, numbers, string
 * offsets and the string table. The three lookup functions turn a name into an index through one
 * fixed table and read the entry, so the entry must be filled first. terminfoFormat stands apart
 * from the entry: it takes a capability string and two numbers and runs the string as a small
 * stack program.
 */
#include "host/terminfo.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// --- The database ---------------------------------------------------------------------

constexpr std::size_t largestEntry = 65536;  // the curses library's own limit is half of it

// Order is priority, since the caller stops at the first entry that parses. An empty element in
// TERMINFO_DIRS stands for the system folders, so "/a::/b" gives /a, the three system folders, /b,
// then the system folders once more. The repeats cost only extra lookups.
std::vector<std::string> searchFolders() {
    std::vector<std::string> folders;
    const std::vector<std::string> system = {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"};
    if (const char* own = std::getenv("TERMINFO"); own != nullptr && *own != '\0') folders.emplace_back(own);
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
        folders.push_back(std::string(home) + "/.terminfo");
    if (const char* dirs = std::getenv("TERMINFO_DIRS"); dirs != nullptr && *dirs != '\0') {
        std::string_view rest = dirs;
        for (;;) {
            const std::size_t colon = rest.find(':');
            const std::string_view folder = rest.substr(0, colon);
            if (folder.empty())
                folders.insert(folders.end(), system.begin(), system.end());
            else
                folders.emplace_back(folder);
            if (colon == std::string_view::npos) break;
            rest.remove_prefix(colon + 1);
        }
    }
    folders.insert(folders.end(), system.begin(), system.end());
    return folders;
}

bool isFolder(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The whole of a regular file of at most largestEntry bytes; false otherwise.
bool readEntryFile(const std::string& path, std::string& bytes) {
    // O_NONBLOCK keeps the open from hanging on a FIFO, which the regular-file test below then
    // turns away. The later checks use the descriptor, not the path, so the file tested is the
    // file read.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::size_t>(st.st_size) <= largestEntry;
    if (ok) {
        bytes.resize(static_cast<std::size_t>(st.st_size));
        std::size_t done = 0;
        while (ok && done < bytes.size()) {
            const ssize_t n = read(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR) continue;
            // A read of 0 means the file became shorter than fstat reported, and that counts as
            // failure. The buffer then holds partial data, so callers must go by the result.
            ok = n > 0;
            if (ok) done += static_cast<std::size_t>(n);
        }
    }
    close(fd);
    return ok;
}

// --- The compiled form ----------------------------------------------------------------

constexpr int legacyMagic = 0432, wideMagic = 01036;  // numbers of 16 bits, of 32

// A cursor over the bytes that never moves past their end. A failed step clears ok, which is never
// set again, so a caller may do several reads and test once; values read after a failure mean
// nothing.
struct Reader {
    std::string_view bytes;
    std::size_t at = 0;
    bool ok = true;

    int take(std::size_t size) {  // little-endian, signed
        if (bytes.size() - at < size || at > bytes.size()) {
            ok = false;
            return 0;
        }
        // Assembled unsigned so that the shifts are well defined, then narrowed to get the sign:
        // FF FF read as two bytes gives -1, and 1A 01 gives 0x011A, which is legacyMagic. A single
        // byte is not sign-extended and comes back as 0 to 255.
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < size; ++i)
            value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
        at += size;
        return size == 2 ? static_cast<std::int16_t>(value) : static_cast<std::int32_t>(value);
    }
    void skip(std::size_t size) {
        if (bytes.size() - at < size) ok = false;
        else at += size;
    }
};

// --- The capabilities used, by their place in the standard order ---------------------

enum class Kind { flag, number, string };
// The index counts within the section of its own kind, so a flag and a string may share a number
// without clashing.
struct Known {
    std::string_view name;
    Kind kind;
    int index;
};
constexpr Known known[] = {
    {"am", Kind::flag, 1},       {"xenl", Kind::flag, 4},      {"msgr", Kind::flag, 14},
    {"bce", Kind::flag, 28},     {"colors", Kind::number, 13}, {"cr", Kind::string, 2},
    {"csr", Kind::string, 3},    {"clear", Kind::string, 5},   {"hpa", Kind::string, 8},
    {"cup", Kind::string, 10},   {"cud1", Kind::string, 11},   {"civis", Kind::string, 13},
    {"cub1", Kind::string, 14},  {"cnorm", Kind::string, 16},  {"dl1", Kind::string, 22},
    {"smacs", Kind::string, 25}, {"blink", Kind::string, 26},  {"bold", Kind::string, 27},
    {"rev", Kind::string, 34},   {"smso", Kind::string, 35},   {"smul", Kind::string, 36},
    {"rmacs", Kind::string, 38}, {"sgr0", Kind::string, 39},   {"il1", Kind::string, 53},
    {"ind", Kind::string, 129},  {"ri", Kind::string, 130},    {"acsc", Kind::string, 146},
    {"enacs", Kind::string, 155}, {"setf", Kind::string, 302}, {"setb", Kind::string, 303},
    {"setaf", Kind::string, 359}, {"setab", Kind::string, 360},
};

// The kind must match as well as the name, so asking for a number by a string's name gives -1
// instead of an index into the wrong section.
int indexOf(std::string_view name, Kind kind) {
    for (const Known& k : known)
        if (k.name == name && k.kind == kind) return k.index;
    return -1;
}

// --- Parameters -----------------------------------------------------------------------

struct Machine {
    // Holds the operands of the % operators; popping it when empty gives 0, so a malformed string
    // still runs to its end.
    std::vector<long> stack;
    long params[9] = {};
    // Variables set by %P and read by %g: dynamic for a to z, fixed for A to Z. Both start at zero
    // and last for one terminfoFormat call, as the Machine is local to it.
    long dynamic[26] = {}, fixed[26] = {};
    std::string out;

    long pop() {
        if (stack.empty()) return 0;
        const long v = stack.back();
        stack.pop_back();
        return v;
    }
    void push(long v) { stack.push_back(v); }
};

// Past the %t or %e part that starts at `i`, to just after the %e or %; that ends it at this
// depth (`toElse`: a %e ends it too).
std::size_t skipPart(std::string_view cap, std::size_t i, bool toElse) {
    // Counts the nested %? seen on the way, so that an inner %e or %; does not end the outer part.
    // Stepping two characters at a time also keeps the second % of a literal %% from being taken
    // for the start of a new code.
    int depth = 0;
    while (i + 1 < cap.size()) {
        if (cap[i] != '%') {
            ++i;
            continue;
        }
        const char c = cap[i + 1];
        i += 2;
        if (c == '?') ++depth;
        else if (c == ';' && depth-- == 0) return i;
        else if (c == 'e' && depth == 0 && toElse) return i;
    }
    return cap.size();
}

long arithmetic(char op, long a, long b) {
    switch (op) {
        case '+': return a + b;
        case '-': return a - b;
        case '*': return a * b;
        case '/': return b == 0 ? 0 : a / b;
        case 'm': return b == 0 ? 0 : a % b;
        case '&': return a & b;
        case '|': return a | b;
        case '^': return a ^ b;
        case '=': return a == b;
        case '<': return a < b;
        case '>': return a > b;
        case 'A': return a != 0 && b != 0;
        default: return a != 0 || b != 0;  // 'O'
    }
}

// A number as printf would write it with these flags, width and precision.
struct NumberFormat {
    bool left = false, plus = false, space = false, alternate = false, zeros = false;
    int width = 0, precision = -1;
    char conversion = 'd';  // d, o, x or X
};

std::string formattedNumber(long value, const NumberFormat& f) {
    const bool isSigned = f.conversion == 'd';
    const bool negative = isSigned && value < 0;
    unsigned long magnitude = static_cast<unsigned long>(value);
    // Negating in unsigned arithmetic gives the right magnitude even for the lowest long, which
    // has no positive counterpart.
    if (negative) magnitude = 0 - magnitude;
    const unsigned base = f.conversion == 'o' ? 8 : f.conversion == 'd' ? 10 : 16;
    const char* digitsOf = f.conversion == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string digits;
    for (unsigned long m = magnitude; m != 0; m /= base) digits.insert(digits.begin(), digitsOf[m % base]);
    // Zero yields no digits in the loop above. It becomes "0" unless a precision was given; as in
    // printf, a precision of 0 leaves it empty.
    if (f.precision < 0 && digits.empty()) digits = "0";
    if (f.precision > 0 && static_cast<int>(digits.size()) < f.precision)
        digits.insert(0, static_cast<std::size_t>(f.precision) - digits.size(), '0');
    std::string prefix;
    if (negative) prefix = "-";
    else if (isSigned && f.plus) prefix = "+";
    else if (isSigned && f.space) prefix = " ";
    if (f.alternate && f.conversion == 'o' && (digits.empty() || digits[0] != '0')) digits.insert(0, "0");
    if (f.alternate && base == 16 && magnitude != 0) prefix += f.conversion == 'X' ? "0X" : "0x";
    const int fill = f.width - static_cast<int>(prefix.size() + digits.size());
    if (fill <= 0) return prefix + digits;
    const std::size_t n = static_cast<std::size_t>(fill);
    if (f.left) return prefix + digits + std::string(n, ' ');
    // Zeros go between the sign and the digits: -5 with width 4 gives "-005". A precision turns
    // zero filling off, and left alignment, tested earlier, wins over it.
    if (f.zeros && f.precision < 0) return prefix + std::string(n, '0') + digits;
    return std::string(n, ' ') + prefix + digits;
}

// %[[:]flags][width[.precision]][doxXs] at cap[i] (just past the %); false if it is none.
bool formatNumber(std::string_view cap, std::size_t& i, Machine& m) {
    constexpr int widest = 64;  // wider than any terminal needs
    // Scans with a copy of the position, so that on false neither i nor the stack has changed and
    // the caller can treat the character as plain text.
    std::size_t j = i;
    NumberFormat f;
    if (j < cap.size() && cap[j] == ':') ++j;
    for (; j < cap.size(); ++j) {
        const char c = cap[j];
        if (c == '-') f.left = true;
        else if (c == '+') f.plus = true;
        else if (c == ' ') f.space = true;
        else if (c == '#') f.alternate = true;
        else break;
    }
    // Only peeks at the zero; the width loop reads it again harmlessly. In %03d this sets zeros
    // and then a width of 3, so 5 prints as "005".
    f.zeros = j < cap.size() && cap[j] == '0';
    // Clamping at each digit, not at the end, keeps a long run of digits from overflowing the int.
    for (; j < cap.size() && cap[j] >= '0' && cap[j] <= '9'; ++j) f.width = std::min(widest, f.width * 10 + (cap[j] - '0'));
    if (j < cap.size() && cap[j] == '.') {
        f.precision = 0;
        for (++j; j < cap.size() && cap[j] >= '0' && cap[j] <= '9'; ++j)
            f.precision = std::min(widest, f.precision * 10 + (cap[j] - '0'));
    }
    if (j >= cap.size()) return false;
    const char conversion = cap[j];
    if (conversion != 'd' && conversion != 'o' && conversion != 'x' && conversion != 'X' && conversion != 's')
        return false;
    f.conversion = conversion == 's' ? 'd' : conversion;  // parameters are numbers here
    m.out += formattedNumber(m.pop(), f);
    i = j + 1;
    return true;
}

}  // namespace

TerminfoFound terminfoRead(std::string_view name, TerminfoEntry& entry) {
    entry = TerminfoEntry{};
    bool anyFolder = false;
    // The name becomes the last part of a path, so one that could lead to another folder is
    // refused before any file is opened.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos)
        return TerminfoFound::unknownType;
    const std::string type(name);
    char hex[3];
    // Entries may be filed under the first character or under its hex code, so "xterm" is tried as
    // x/xterm and then 78/xterm. The unsigned cast keeps the code to two digits, which is all the
    // buffer holds besides the terminator.
    std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(type[0]));
    for (const std::string& folder : searchFolders()) {
        if (!isFolder(folder)) continue;
        anyFolder = true;
        for (const std::string& sub : {std::string(1, type[0]), std::string(hex)}) {
            std::string bytes;
            // An unreadable or malformed file does not end the search; the next candidate is
            // tried.
            if (readEntryFile(folder + "/" + sub + "/" + type, bytes) && terminfoParse(bytes, entry))
                return TerminfoFound::found;
        }
    }
    // noDatabase means that none of the folders exists, unknownType that at least one does but
    // gave no usable entry.
    return anyFolder ? TerminfoFound::unknownType : TerminfoFound::noDatabase;
}

bool terminfoParse(std::string_view bytes, TerminfoEntry& entry) {
    // Clears what an earlier candidate may have left. On false the entry can be partly filled, so
    // it is usable only after true.
    entry = TerminfoEntry{};
    Reader r{bytes};
    const int magic = r.take(2);
    const int nameSize = r.take(2), flagCount = r.take(2), numberCount = r.take(2), stringCount = r.take(2),
              tableSize = r.take(2);
    if (!r.ok || (magic != legacyMagic && magic != wideMagic) || nameSize < 0 || flagCount < 0 || numberCount < 0 ||
        stringCount < 0 || tableSize < 0)
        return false;
    r.skip(static_cast<std::size_t>(nameSize));
    for (int i = 0; i < flagCount && r.ok; ++i) entry.flags.push_back(static_cast<std::uint8_t>(r.take(1) == 1));
    // The header is 12 bytes, so names and flags alone decide the parity: 5 bytes of names and 4
    // flags end at 21, and one pad byte brings the numbers to 22.
    if ((nameSize + flagCount) % 2 != 0) r.skip(1);  // numbers start on an even byte
    const std::size_t numberSize = magic == wideMagic ? 4 : 2;
    for (int i = 0; i < numberCount && r.ok; ++i) {
        const int v = r.take(numberSize);
        entry.numbers.push_back(v < 0 ? -1 : v);
    }
    for (int i = 0; i < stringCount && r.ok; ++i) entry.strings.push_back(r.take(2));
    if (!r.ok || bytes.size() - r.at < static_cast<std::size_t>(tableSize)) return false;
    entry.table.assign(bytes.substr(r.at, static_cast<std::size_t>(tableSize)));
    // Requiring a NUL at or after each offset means a string handed out later ends inside the
    // table.
    for (int& offset : entry.strings)  // absent (-1), cancelled (-2) or out of the table: absent
        if (offset < 0 || static_cast<std::size_t>(offset) >= entry.table.size() ||
            entry.table.find('\0', static_cast<std::size_t>(offset)) == std::string::npos)
            offset = -1;
    return true;
}

bool terminfoFlag(const TerminfoEntry& entry, std::string_view name) {
    const int i = indexOf(name, Kind::flag);
    return i >= 0 && static_cast<std::size_t>(i) < entry.flags.size() && entry.flags[static_cast<std::size_t>(i)] != 0;
}

int terminfoNumber(const TerminfoEntry& entry, std::string_view name) {
    const int i = indexOf(name, Kind::number);
    return i >= 0 && static_cast<std::size_t>(i) < entry.numbers.size() ? entry.numbers[static_cast<std::size_t>(i)] : -1;
}

// The pointer leads into the entry's own table, so it is good only while the entry lives
// unchanged. Null means an unknown name or an absent capability.
const char* terminfoString(const TerminfoEntry& entry, std::string_view name) {
    const int i = indexOf(name, Kind::string);
    if (i < 0 || static_cast<std::size_t>(i) >= entry.strings.size()) return nullptr;
    const int offset = entry.strings[static_cast<std::size_t>(i)];
    return offset < 0 ? nullptr : entry.table.c_str() + offset;
}

// Runs the string left to right. For "%i%p1%d;%p2%d" with 4 and 9, %i makes the parameters 5 and
// 10, each %p pushes one, each %d pops and prints it, and the result is "5;10".
std::string terminfoFormat(std::string_view cap, int first, int second) {
    Machine m;
    m.params[0] = first;
    m.params[1] = second;
    // A string that names no parameter takes them from the stack, the first on top.
    if (cap.find("%p") == std::string_view::npos) {
        m.push(second);
        m.push(first);
    }
    bool incremented = false;
    std::size_t i = 0;
    while (i < cap.size()) {
        // A lone % at the very end has no code after it and is copied as it stands.
        if (cap[i] != '%' || i + 1 >= cap.size()) {
            m.out += cap[i++];
            continue;
        }
        const char c = cap[i + 1];
        const char next = i + 2 < cap.size() ? cap[i + 2] : '\0';
        i += 2;
        switch (c) {
            case '%': m.out += '%'; break;
            case 'c': {
                const long v = m.pop();
                m.out += v == 0 ? '\x80' : static_cast<char>(v);  // a NUL would end the string
                break;
            }
            case 'p':
                if (next >= '1' && next <= '9') m.push(m.params[next - '1']);
                ++i;
                break;
            case 'P':
            case 'g':
                if (next >= 'a' && next <= 'z') {
                    if (c == 'P') m.dynamic[next - 'a'] = m.pop();
                    else m.push(m.dynamic[next - 'a']);
                } else if (next >= 'A' && next <= 'Z') {
                    if (c == 'P') m.fixed[next - 'A'] = m.pop();
                    else m.push(m.fixed[next - 'A']);
                }
                ++i;
                break;
            case '\'':
                m.push(static_cast<unsigned char>(next));
                i = std::min(cap.size(), i + 2);  // the character and the closing quote
                break;
            case '{': {
                long v = 0;
                bool negative = i < cap.size() && cap[i] == '-';
                if (negative) ++i;
                while (i < cap.size() && cap[i] >= '0' && cap[i] <= '9') v = v * 10 + (cap[i++] - '0');
                if (i < cap.size() && cap[i] == '}') ++i;
                m.push(negative ? -v : v);
                break;
            }
            case 'l': m.pop(); m.push(0); break;  // the length of a string: no strings here
            // These win over the printf flags of the same look, so a format with a - or + flag
            // needs the colon, as in %:-5d.
            case '+': case '-': case '*': case '/': case 'm': case '&': case '|': case '^':
            case '=': case '<': case '>': case 'A': case 'O': {
                // The right operand was pushed last and so comes off first: %p1%p2%- gives the
                // first parameter minus the second. Swapping the pops would reverse -, /, m, < and
                // >.
                const long b = m.pop(), a = m.pop();
                m.push(arithmetic(c, a, b));
                break;
            }
            case '!': m.push(m.pop() == 0); break;
            case '~': m.push(~m.pop()); break;
            case 'i':  // once, however often it is written
                if (!incremented) {
                    ++m.params[0];
                    ++m.params[1];
                    incremented = true;
                }
                break;
            case '?': break;
            case 't':
                // With "%?%p1%{8}%<%t3%e9%;", a parameter of 3 leaves 1, so "3" is written and %e
                // then jumps past %;. A parameter of 9 leaves 0, so the jump lands just after %e
                // and "9" is written.
                if (m.pop() == 0) i = skipPart(cap, i, true);
                break;
            case 'e': i = skipPart(cap, i, false); break;
            case ';': break;
            default:
                // formatNumber expects the position of the character itself. If it refuses, the %
                // is dropped and the character kept, so "%z" writes "z".
                i -= 1;  // at the character after the %
                if (!formatNumber(cap, i, m)) {
                    m.out += c;
                    ++i;
                }
                break;
        }
    }
    return m.out;
}
