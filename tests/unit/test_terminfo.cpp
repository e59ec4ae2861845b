// zep's own reading of the terminfo database against the curses library's, for every
// terminal type installed: the same capabilities, and the same strings made of them; and the
// cursor addresses and scroll regions drawing makes without terminfo's interpreter where the
// cap allows.
#include "host/terminfo.h"
#include "host/terminalparts.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>
#include <utility>
#include <vector>

#define NCURSES_NOMACROS
#include <curses.h>
#include <term.h>
#undef columns
#undef lines

namespace {

const char* const flagNames[] = {"am", "xenl", "msgr", "bce"};
// Terminfo's short names. Each is asked of both readers for each installed type, and the
// truncation test asks them of damaged entries too.
const char* const stringNames[] = {"cr", "csr", "clear", "hpa", "cup", "cud1", "civis", "cub1", "cnorm", "dl1",
                                   "smacs", "blink", "bold", "rev", "smso", "smul", "rmacs", "sgr0", "il1", "ind",
                                   "ri", "acsc", "enacs", "setf", "setb", "setaf", "setab"};

// The name is for looking a type up, the path for the tests that work on the file's own bytes.
struct Type {
    std::string name, path;
};

// The order is that of the folders as readdir gives them, so the first type, which later tests
// take as their sample, can differ between machines. A type under two roots appears twice.
std::vector<Type> installedTypes() {
    std::vector<Type> types;
    for (const char* root : {"/usr/share/terminfo", "/lib/terminfo", "/etc/terminfo"}) {
        DIR* top = opendir(root);
        if (top == nullptr) continue;
        while (const dirent* letter = readdir(top)) {
            if (letter->d_name[0] == '.') continue;
            const std::string folder = std::string(root) + "/" + letter->d_name;
            DIR* entries = opendir(folder.c_str());
            if (entries == nullptr) continue;
            while (const dirent* entry = readdir(entries))
                if (entry->d_name[0] != '.') types.push_back({entry->d_name, folder + "/" + entry->d_name});
            closedir(entries);
        }
        closedir(top);
    }
    return types;
}

// A file that cannot be opened gives an empty string, not an error.
std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(Terminfo, EveryInstalledTypeReadsAndFormatsAsTheCursesLibraryDoes) {
    const std::vector<Type> types = installedTypes();
    ASSERT_FALSE(types.empty());
    const std::pair<int, int> points[] = {{0, 0}, {1, 2}, {7, 8}, {9, 15}, {24, 79}, {99, 123}, {255, 0}, {-1, 5}};
    int strings = 0;
    for (const Type& type : types) {
        int status = 0;
        // With a status to write to, setupterm reports a failure instead of ending the program.
        // Types the curses library itself refuses leave nothing to compare with and are skipped.
        if (setupterm(type.name.c_str(), -1, &status) != OK) continue;
        TerminfoEntry entry;
        ASSERT_EQ(terminfoRead(type.name, entry), TerminfoFound::found) << type.name;
        // The library answers -1 for a name that is no flag and 0 for an absent one, so only a
        // positive answer counts as set.
        for (const char* name : flagNames)
            EXPECT_EQ(terminfoFlag(entry, name), tigetflag(name) > 0) << type.name << " " << name;
        // An absent number is -1 and a name that is no number -2. Both are folded into the -1
        // expected of terminfoNumber.
        EXPECT_EQ(terminfoNumber(entry, "colors"), std::max(tigetnum("colors"), -1)) << type.name;
        for (const char* name : stringNames) {
            const char* theirs = tigetstr(name);
            // The library has two answers for no string, null when absent and -1 when the name is
            // not a string capability. Both become null before the comparison.
            if (theirs == reinterpret_cast<const char*>(-1)) theirs = nullptr;
            const char* ours = terminfoString(entry, name);
            // Asserted, not just expected, since the comparison and the formatting below need both
            // pointers.
            ASSERT_EQ(ours == nullptr, theirs == nullptr) << type.name << " " << name;
            if (ours == nullptr) continue;
            EXPECT_STREQ(ours, theirs) << type.name << " " << name;
            ++strings;
            for (const auto& [first, second] : points) {
                // Each string is formatted, those without parameters too. The library reuses its
                // buffer for the result, so it is compared before the next call, and a null result
                // counts as empty.
                const char* made = tiparm(theirs, first, second);
                EXPECT_EQ(terminfoFormat(ours, first, second), made == nullptr ? "" : made)
                    << type.name << " " << name << " " << first << "," << second;
            }
        }
        // Each setupterm that succeeds allocates a terminal, which has to be freed before the next
        // type replaces it.
        del_curterm(cur_term);
    }
    EXPECT_GT(strings, 100);
}

TEST(TerminalCaps, PlainAddressesAndRegionsAreWhatTerminfoMakes) {
    const std::vector<Type> types = installedTypes();
    ASSERT_FALSE(types.empty());
    const int null = open("/dev/null", O_WRONLY);
    ASSERT_GE(null, 0);
    const char* was = std::getenv("TERM");
    const std::string saved = was == nullptr ? "" : was;
    // With %i, the last pair becomes 0 and 6: the first number is raised from below zero and must
    // come out as terminfo's own formatter gives it.
    const std::pair<int, int> points[] = {{0, 0}, {8, 9}, {10, 79}, {24, 79}, {99, 123}, {-1, 5}};
    int plain = 0;
    for (const Type& type : types) {
        setenv("TERM", type.name.c_str(), 1);
        // A new host for each type, so no form or cache is carried over from the type before.
        TerminalHost host;
        host.outputFd = null;
        if (loadCaps(host) == 0) {
            const TerminalCaps& caps = *host.caps;
            for (const auto& [cap, form, cache] :
                 {std::tuple{&caps.cursorAddress, &caps.addressForm, caps.formattedAddress != nullptr},
                  std::tuple{&caps.scrollRegion, &caps.regionForm, caps.formattedRegion != nullptr}}) {
                EXPECT_NE(form->known, cache) << type.name;  // a cache only where the cap is formatted by terminfo
                if (!form->known) continue;
                // Counts the caps taken as plain, so that the test cannot pass by leaving them all
                // to terminfo.
                ++plain;
                for (const auto& [first, second] : points)
                    EXPECT_EQ(formattedTwoNumbers(*form, first, second), formattedCap(*cap, first, second))
                        << type.name << " " << first << "," << second;
            }
        }
        freeCaps(host);
    }
    EXPECT_GT(plain, 0);
    // A form with anything but the two numbers is left to terminfo.
    EXPECT_FALSE(twoNumbersOf("\x1bY%p1%' '%+%c%p2%' '%+%c").known);
    EXPECT_FALSE(twoNumbersOf("\x1b[%i%p1%d;%p2%dH%%").known);
    EXPECT_FALSE(twoNumbersOf("\x1b[%p1%d;%p2%dH").known);
    setenv("TERM", saved.c_str(), 1);
    close(null);
}

// Each shorter piece of a real entry is refused or read without reaching past its end.
TEST(Terminfo, ATruncatedOrDamagedEntryIsRefusedOrReadWithinItsBytes) {
    const std::vector<Type> types = installedTypes();
    ASSERT_FALSE(types.empty());
    const std::string whole = fileBytes(types.front().path);
    TerminfoEntry entry;
    // The whole entry must be readable first, or refusing its pieces would prove nothing.
    ASSERT_TRUE(terminfoParse(whole, entry));
    for (std::size_t size = 0; size < whole.size(); ++size) {
        const std::string piece = whole.substr(0, size);  // its own allocation, for the sanitizer
        // Either answer is allowed for a piece. What is checked is that strings from an accepted
        // one stay inside its table.
        if (!terminfoParse(piece, entry)) continue;
        for (const char* name : stringNames) {
            const char* s = terminfoString(entry, name);
            if (s == nullptr) continue;
            // The pointer plus the length is the terminating null, and that byte too must lie
            // before the end of the table.
            EXPECT_LT(s + std::char_traits<char>::length(s), entry.table.data() + entry.table.size());
        }
    }
    std::string damaged = whole;
    // The first byte belongs to the number that marks a terminfo file, so changing it must get the
    // entry refused however sound the rest is.
    damaged[0] = 'x';
    EXPECT_FALSE(terminfoParse(damaged, entry));
}

// Gives each test an empty folder of its own to search, and puts back the three variables that
// steer the search.
struct TerminfoSearch : ::testing::Test {
    // mkdtemp replaces the X's in place, so this must be a writable array and not a pointer to a
    // literal.
    char folder[32] = "/tmp/zep-terminfo-XXXXXX";
    std::string saved[3];
    const char* names[3] = {"TERMINFO", "TERMINFO_DIRS", "HOME"};
    void SetUp() override {
        ASSERT_NE(mkdtemp(folder), nullptr);
        for (int i = 0; i < 3; ++i) {
            const char* v = std::getenv(names[i]);
            // The one-character mark stands for a variable that was not set. An empty string could
            // not, since a variable may be set and empty, and TearDown has to tell the two apart.
            saved[i] = v == nullptr ? std::string("\x01") : v;
        }
    }
    void TearDown() override {
        for (int i = 0; i < 3; ++i)
            if (saved[i] == "\x01") unsetenv(names[i]);
            else setenv(names[i], saved[i].c_str(), 1);
        std::system(("rm -rf " + std::string(folder)).c_str());
    }
    // A type of the test's own, a copy of an installed one, under `sub` of `root`.
    void install(const std::string& root, const std::string& sub, const std::string& name) {
        // Each mkdir makes one level, so the folder above root must exist already. A root that is
        // there from an earlier call does no harm, as the result is not looked at.
        mkdir(root.c_str(), 0755);
        mkdir((root + "/" + sub).c_str(), 0755);
        // The bytes still carry the names of the type they were copied from, so finding the copy
        // has to rest on the file's name alone.
        std::ofstream(root + "/" + sub + "/" + name, std::ios::binary) << fileBytes(installedTypes().front().path);
    }
};

TEST_F(TerminfoSearch, OwnFoldersAreSearchedByLetterOrItsCodeAndASlashIsNoType) {
    TerminfoEntry entry;
    const std::string root = folder;
    install(root + "/own", "z", "zep-test-a");
    install(root + "/dirs", "7a", "zep-test-b");  // the letter's hexadecimal code
    install(root + "/.terminfo", "z", "zep-test-c");
    setenv("TERMINFO", (root + "/own").c_str(), 1);
    // The list starts with a folder that does not exist and has an empty element after it. The
    // search must get past both to reach the last one.
    setenv("TERMINFO_DIRS", ("/nonexistent::" + root + "/dirs").c_str(), 1);
    setenv("HOME", root.c_str(), 1);
    EXPECT_EQ(terminfoRead("zep-test-a", entry), TerminfoFound::found);
    EXPECT_EQ(terminfoRead("zep-test-b", entry), TerminfoFound::found);
    EXPECT_EQ(terminfoRead("zep-test-c", entry), TerminfoFound::found);
    EXPECT_EQ(terminfoRead("zep-test-d", entry), TerminfoFound::unknownType);
    // Joined to TERMINFO under its first character, this name would lead through own/./../own/z to
    // a file that exists, so it has to be refused for its slashes and not for want of a file.
    EXPECT_EQ(terminfoRead("../own/z/zep-test-a", entry), TerminfoFound::unknownType);
    // An empty name has no first letter to choose a folder by.
    EXPECT_EQ(terminfoRead("", entry), TerminfoFound::unknownType);
}

// The parameter language beyond what the installed types use, against the curses library's.
TEST(Terminfo, TheParameterLanguage) {
    // Together these cover arithmetic, stored variables, character constants, nested conditions,
    // printf-like formats, bit and logical operators, and %i given twice. "%[%d;%dH" style
    // strings, which never push a parameter, are here because the library still gives the numbers
    // for them.
    const char* const caps[] = {
        "%p1%p2%+%d",
        "%p1%c%p2%c",
        "%p1%p2%-%d|%p1%p2%*%d|%p1%p2%/%d|%p1%p2%m%d",
        "%p1%Pa%ga%ga%+%d|%p2%PZ%gZ%d",
        "%'A'%p1%+%c",
        "%?%p1%{3}%>%tbig%e%p1%{1}%=%tone%esmall%;",
        "%?%p1%t%?%p2%tboth%eonly%;%eneither%;!",
        "%p1%03d|%p1%x|%p1%X|%p1%o|%p1%:-4d.|%p2%#x",
        "%p1%p2%&%d %p1%p2%|%d %p1%p2%^%d %p1%!%d %p1%~%d",
        "%p1%p2%A%d%p1%p2%O%d%p1%p2%<%d",
        "\x1b[%i%p1%d;%p2%dH%i%p1%d",
        "\x1b[%d;%dH",
        "100%%",
    };
    // A second number of 0 makes the division and the remainder divide by zero, and both sides
    // must still agree. 0, 1 and 4 take the three ways through the condition: small, one and big.
    const std::pair<int, int> points[] = {{0, 0}, {1, 0}, {0, 3}, {4, 1}, {17, 5}, {6, 3}, {65, 66}};
    for (const char* cap : caps)
        for (const auto& [first, second] : points) {
            const char* made = tiparm(cap, first, second);
            EXPECT_EQ(terminfoFormat(cap, first, second), made == nullptr ? "" : made) << cap << " " << first << "," << second;
        }
    // Checked against results written out by hand, so these two do not lean on the library: 1 is
    // not above 3 but equals 1, which gives "one".
    EXPECT_EQ(terminfoFormat("%?%p1%{3}%>%tbig%e%p1%{1}%=%tone%esmall%;", 1, 0), "one");
    // 10 padded with zeros to three digits is "010", and in hexadecimal it is "a".
    EXPECT_EQ(terminfoFormat("%p1%03d|%p1%x", 10, 0), "010|a");
}

}  // namespace
