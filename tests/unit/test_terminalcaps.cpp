// The cursor addresses and scroll regions drawing sends, made without terminfo's interpreter
// where the cap allows: for every terminal type installed, they are what terminfo makes.
#include "host/terminalparts.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <tuple>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// Walks the database's two levels, a folder for each first letter and the entries in it. Roots
// that do not exist are passed over, and a type found under two roots is listed twice, which only
// repeats its check.
std::vector<std::string> installedTerminalTypes() {
    std::vector<std::string> names;
    for (const char* root : {"/usr/share/terminfo", "/lib/terminfo", "/etc/terminfo"}) {
        DIR* top = opendir(root);
        if (top == nullptr) continue;
        while (const dirent* letter = readdir(top)) {
            if (letter->d_name[0] == '.') continue;
            DIR* entries = opendir((std::string(root) + "/" + letter->d_name).c_str());
            if (entries == nullptr) continue;
            while (const dirent* entry = readdir(entries))
                if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);
            closedir(entries);
        }
        closedir(top);
    }
    return names;
}

TEST(TerminalCaps, PlainAddressesAndRegionsAreWhatTerminfoMakes) {
    const std::vector<std::string> types = installedTerminalTypes();
    ASSERT_FALSE(types.empty());
    const int null = open("/dev/null", O_WRONLY);
    ASSERT_GE(null, 0);
    const char* was = std::getenv("TERM");
    // Copied at once, because the setenv calls below may invalidate the pointer getenv returned.
    const std::string saved = was == nullptr ? "" : was;
    // The pairs sit where the number of digits changes: with the one that %i adds, 8 and 9 become
    // 9 and 10, and 99 becomes 100. The last pair has a negative number.
    const std::pair<int, int> points[] = {{0, 0}, {8, 9}, {10, 79}, {24, 79}, {99, 123}, {-1, 5}};
    int plain = 0;
    for (const std::string& type : types) {
        setenv("TERM", type.c_str(), 1);
        TerminalHost host;
        host.outputFd = null;
        if (loadCaps(host) == 0) {
            const TerminalCaps& caps = *host.caps;
            // Address and region go through the same checks, each with its parsed form and whether
            // it has a cache.
            for (const auto& [cap, form, cache] :
                 {std::tuple{&caps.cursorAddress, &caps.addressForm, caps.formattedAddress != nullptr},
                  std::tuple{&caps.scrollRegion, &caps.regionForm, caps.formattedRegion != nullptr}}) {
                EXPECT_NE(form->known, cache) << type;  // a cache only where the cap is formatted by terminfo
                if (!form->known) continue;
                ++plain;
                for (const auto& [first, second] : points)
                    EXPECT_EQ(formattedTwoNumbers(*form, first, second), formattedCap(*cap, first, second))
                        << type << " " << first << "," << second;
            }
        }
        freeCaps(host);
    }
    // Without this the test would pass even if no cap were ever recognised as plain.
    EXPECT_GT(plain, 0);
    // A form with anything but the two numbers is left to terminfo.
    EXPECT_FALSE(twoNumbersOf("\x1bY%p1%' '%+%c%p2%' '%+%c").known);
    EXPECT_FALSE(twoNumbersOf("\x1b[%i%p1%d;%p2%dH%%").known);
    // Lacks the %i, so its numbers would count from zero.
    EXPECT_FALSE(twoNumbersOf("\x1b[%p1%d;%p2%dH").known);
    setenv("TERM", saved.c_str(), 1);
    close(null);
}

}  // namespace
