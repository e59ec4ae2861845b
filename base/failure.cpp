/*
 * Turns a failure number into the operator's words and throws the report that ends the program.
 * Negative codes have their own texts here, while the system's error numbers are left to strerror.
 * failUnguarded puts the name of the file or device before that text and never returns, so its
 * callers need no code for going on after it.
 */
#include "base/failure.h"

#include <cstdlib>
#include <cstring>

namespace {

// getenv answers null for an unset variable, and a std::string must not be built from null; the
// empty text stands in for it.
std::string termName() {
    const char* term = std::getenv("TERM");
    return term == nullptr ? "" : term;
}

}  // namespace

std::string failureText(Failure err) {
    switch (err) {
        case failureNotALine: return "not a serial line";
        case failureOwnTerminal: return "the terminal zep runs in, not a serial line";
        case failureDeviceTextRefused: return "device parameters refused";
        case failureTonesTooClose: return "the tones are closer together than the rate (a wider --shift carries it)";
        case failureTonesTooHigh: return "the tones do not fit below half the sample rate";
        case failureNoSoundLibrary:
            return "the sound library libasound.so.2 cannot be loaded (install the Debian package libasound2)";
        case failureNoSoundFileLibrary:
            return "the sound-file library libsndfile.so.1 cannot be loaded (install the Debian package libsndfile1)";
        case failureLinkedStatically:
            return "this zep is linked statically and loads no libraries: audio:, wav:, --decode, --list-audio "
                   "and --ptt cat: need a zep linked dynamically";
        case failureScreenNotATerminal: return "the screen is not a terminal";
        case failureTermNotSet: return "the terminal type is not known: TERM is not set";
        case failureNoTerminfo: return "the terminfo database cannot be found (TERM=" + termName() + ")";
        case failureTermUnknown: return "the terminal type \"" + termName() + "\" is not known to terminfo";
        case failureTermCannotDraw:
            return "the terminal type \"" + termName() + "\" cannot position the cursor or clear the screen";
        case failureModeUnreadable: return "cannot read the terminal's mode";
        case failureModeUnsettable: return "cannot set the terminal's mode";
        // Positive errno values end here. So would a new negative code without a case above, and
        // strerror has no useful words for it.
        default: return std::strerror(err);
    }
}

// The report is a string of its own, so it outlives whatever `what` points to while the exception
// unwinds. For example, "OUT.TXT" with ENOENT gives "OUT.TXT: No such file or directory".
void failUnguarded(std::string_view what, Failure err) {
    std::string report{what};
    report += ": ";
    report += failureText(err);
    throw UnguardedFailure{report};
}
