// zep [--printer TARGET] [--speed SPEED] [LINE] [DEVICE]; zep --list-audio; zep --encode /
// --decode for WAV files
#include <charconv>
#include <cstdlib>
#include <cstdio>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <unistd.h>

#include "app/filecommands.h"
#include "app/entries.h"
#include "base/failure.h"
#include "contact/callsign.h"
#include "line/serialline.h"
#include "state/terminalstate.h"

namespace {

// Printed on stdout for --help and on stderr after most messages about a wrong option. The
// defaults, ranges and names are written out by hand: a change to Options, speedNames or the
// parser has to be repeated here.
const char* const usage =
    "usage: zep [--printer TARGET] [--speed SPEED] [--mycall CALL] [--log FILE]\n"
    "           [LINE] [DEVICE]\n"
    "       zep --list-audio\n"
    "       zep --encode [TONES] [--rate HZ] -o OUT.wav < TEXT\n"
    "       zep --decode FILE.wav|- [TONES] [--afc on|off] [--channel N]\n"
    "                   [--unshift on|off]\n"
    "  DEVICE            the line to the terminal unit (default /dev/ttyS0): a\n"
    "                    serial port; audio:PCM, the sound card PCM (as aplay -L\n"
    "                    names it) as a terminal unit; or wav:IN.wav[,OUT.wav],\n"
    "                    recordings in real time (IN heard, what is sent to OUT)\n"
    "  --printer TARGET  where the printer copy goes: a file or device, appended to,\n"
    "                    or |command, run without a shell (default |lp)\n"
    "  --speed SPEED     the speed to start at: 60, 75 or 100 (wpm Baudot), 110, 150\n"
    "                    or 300 (baud ASCII), or special (PARMS.ARF) (default 100)\n"
    "  --mycall CALL     your call, for <MYCALL> and the log (default: the last word\n"
    "                    of the \"de\" text)\n"
    "  --log FILE        the contact log, ADIF, appended to (default zep.adi)\n"
    "  --list-audio      list the sound cards' capture and playback devices\n"
    "  --encode          write the tones for TEXT (Baudot) to OUT.wav, 16-bit mono\n"
    "  --rate HZ         the sample rate of OUT.wav (default 48000)\n"
    "  --decode FILE     print the text copied from a recording (8 to 48 kHz) as it\n"
    "                    is copied; - reads standard input\n"
    "  --channel N       the channel copied, 1 the first (default 1)\n"
    "  --unshift on|off  a space returns to letters shift (default on)\n"
    "  TONES: --baud B (default 45.45), --mark HZ (default 2125),\n"
    "         --shift 170|200|425|850|HZ (space = mark + shift, default 170),\n"
    "         --reverse\n"
    "  LINE, for audio: and wav: (and --mark, --shift, --reverse):\n"
    "    --tx-level DB      peak level of the tones sent, dBFS -60 to 0 (default -6)\n"
    "    --afc on|off       follow the signal within 100 Hz of the tones (default\n"
    "                       on; for --decode too)\n"
    "    --tx-follows on|off  with the AFC on, transmit where it found the station\n"
    "                       (default on)\n"
    "    --ptt TEXT         push-to-talk: vox (default), rts:DEVICE, dtr:DEVICE,\n"
    "                       cat:MODEL:DEVICE[:BAUD] or rigctld[:HOST:PORT]\n"
    "    --tx-timeout S     PTT dropped after S whole seconds keyed; 0 never\n"
    "                       (default 600)\n"
    "  --help            show this text\n"
    "  --version         show the version\n";

// What parseOptions gathers from the command line. It only records; the rules between options are
// checked in main once everything is read, so the order in which they are typed does not matter to
// them.
struct Options {
    std::string device = "/dev/ttyS0";
    std::string printer = defaultPrinterTarget;
    // Left unset, the speed that startUp leaves is kept.
    std::optional<SpeedSelection> speed;
    std::string myCall;
    std::string logPath = defaultLogName;
    bool encode = false;
    std::optional<std::string> decodePath;
    std::string outPath;
    // One set for all uses: --encode takes it directly, and main copies it into `decode` for
    // --decode and into `audio` for the line.
    ToneOptions tones;
    bool listAudio = false;
    AudioLineOptions audio;
    // Kept only to name the option in the message when DEVICE turns out not to be a line of tones.
    std::string lineOptionGiven;  // the first option that only a line of tones takes
    DecodeOptions decode;         // its tones and AFC are the ones above
    std::string decodeOptionGiven;  // the first option that only --decode takes
};

struct SpeedName {
    std::string_view name;
    SpeedSelection selection;
};

// Compared exactly, so "Special" is refused. The message in parseOptions lists these names again.
constexpr SpeedName speedNames[] = {
    {"60", SpeedSelection::Baudot60},   {"75", SpeedSelection::Baudot75},
    {"100", SpeedSelection::Baudot100}, {"110", SpeedSelection::Ascii110},
    {"150", SpeedSelection::Ascii150},  {"300", SpeedSelection::Ascii300},
    {"special", SpeedSelection::AsciiSpecial},
};

// The value of "--name VALUE" or "--name=VALUE" at argv[i], moving i past it; nullopt when
// argv[i] is not that option, and an empty text when the value is missing.
std::optional<std::string> optionValue(int argc, char** argv, int& i, std::string_view name) {
    const std::string_view arg = argv[i];
    // Whatever follows is the value, even if it looks like an option: "--log --reverse" names a
    // file "--reverse". This is also what lets "--tx-level -10" through. With nothing left, i
    // reaches argc and the caller's loop ends.
    if (arg == name) return ++i < argc ? std::string(argv[i]) : std::string();
    // The character after the name must be '=', so a longer option that merely begins with this
    // name does not match. For "--rate=8000" the name has 6 characters, arg[6] is '=' and the
    // value starts at 7.
    if (arg.size() > name.size() && arg.starts_with(name) && arg[name.size()] == '=')
        return std::string(arg.substr(name.size() + 1));
    return std::nullopt;
}

// A decimal number in `text` within [low, high], or nullopt: digits with a sign and a point
// at most (none when `whole`), so no hexadecimal, exponent, infinity or space gets in.
std::optional<double> numberIn(std::string_view text, double low, double high, bool whole = false) {
    // Only the checks use this view without its sign; a second sign, as in "+-5", is left in it
    // and refused as a character that is no digit.
    const std::string_view digits = text.substr(text.starts_with('-') || text.starts_with('+') ? 1 : 0);
    const std::size_t point = digits.find('.');
    // The second test refuses a lone sign or point, the third a second point, or any point when a
    // whole number is wanted.
    if (digits.find_first_not_of("0123456789.") != std::string_view::npos ||
        digits.find_first_of("0123456789") == std::string_view::npos ||
        (point != std::string_view::npos && (whole || digits.find('.', point + 1) != std::string_view::npos)))
        return std::nullopt;
    if (text.starts_with('+')) text.remove_prefix(1);  // which from_chars does not take
    double v = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::fixed);
    // The conversion must have used up the whole text. Both ends of the range are allowed.
    if (error != std::errc() || end != text.data() + text.size() || !(v >= low && v <= high)) return std::nullopt;
    return v;
}

// A number option's value into `field`; returns 2 (after the message) when it is not one.
int toneNumber(const std::string& value, const char* name, double low, double high, double& field,
               bool whole = false) {
    // On failure `field` keeps its value. The status 2 is passed up unchanged and becomes the exit
    // status.
    const std::optional<double> v = numberIn(value, low, high, whole);
    if (!v) {
        std::fprintf(stderr, "zep: %s: \"%s\" is not a %snumber from %g to %g\n%s", name, value.c_str(),
                     whole ? "whole " : "", low, high, usage);
        return 2;
    }
    field = *v;
    return 0;
}

// An on|off option's value into `field`; returns 2 (after the message) when it is neither.
int onOff(const std::string& value, const char* name, bool& field) {
    // Only the two lower-case words are taken; a missing value arrives as an empty text and is
    // refused too.
    if (value != "on" && value != "off") {
        std::fprintf(stderr, "zep: %s: \"%s\" is not on or off\n%s", name, value.c_str(), usage);
        return 2;
    }
    field = value == "on";
    return 0;
}

// The options of a line of tones at argv[i]: 0 when taken, -1 when argv[i] is none of them,
// 2 (after the message) when its value is wrong.
int lineOption(int argc, char** argv, int& i, AudioLineOptions& audio) {
    // optionValue moves i only on a match, so the names can be tried one after another, and -1
    // leaves the argument for the next parser.
    if (const std::optional<std::string> value = optionValue(argc, argv, i, "--tx-level"))
        return toneNumber(*value, "--tx-level", -60, 0, audio.txLevelDb);
    if (const std::optional<std::string> value = optionValue(argc, argv, i, "--tx-timeout")) {
        // Whole seconds: a fraction cut to 0 would turn the limit off.
        double seconds = 0;
        // With `whole` set, "0.5" is refused rather than cut to 0, and the upper limit of 86400 is
        // one day. The cast below therefore loses nothing.
        if (toneNumber(*value, "--tx-timeout", 0, 86400, seconds, true) != 0) return 2;
        audio.txTimeoutSeconds = static_cast<int>(seconds);
        return 0;
    }
    if (const std::optional<std::string> value = optionValue(argc, argv, i, "--afc"))
        return onOff(*value, "--afc", audio.afc);
    if (const std::optional<std::string> value = optionValue(argc, argv, i, "--tx-follows"))
        return onOff(*value, "--tx-follows", audio.txFollows);
    if (const std::optional<std::string> value = optionValue(argc, argv, i, "--ptt")) {
        std::string reason;
        // The text is checked here and stored as typed; a wrong one fills `reason`, which is
        // printed without the usage text.
        if (!pcPttTextValid(*value, reason)) {
            std::fprintf(stderr, "zep: --ptt: %s\n", reason.c_str());
            return 2;
        }
        audio.ptt = *value;
        return 0;
    }
    return -1;
}

// The options only --decode takes, at argv[i]: as lineOption.
int decodeOption(int argc, char** argv, int& i, DecodeOptions& decode) {
    if (const std::optional<std::string> value = optionValue(argc, argv, i, "--channel")) {
        double channel = 0;
        // The range only keeps the number sensible; decodeFile compares it with the channels the
        // recording really has.
        if (toneNumber(*value, "--channel", 1, 1024, channel, true) != 0) return 2;
        decode.channel = static_cast<int>(channel);
        return 0;
    }
    if (const std::optional<std::string> value = optionValue(argc, argv, i, "--unshift"))
        return onOff(*value, "--unshift", decode.unshiftOnSpace);
    return -1;
}

int listAudio() {
    std::string text;
    // `text` serves both ways: the list on success, the reason on failure.
    if (pcAudioDeviceList(text) != 0) {
        std::fprintf(stderr, "zep: --list-audio: %s\n", text.c_str());
        return 1;
    }
    std::fputs(text.c_str(), stdout);
    // The flush brings out a write error, such as a full disk, in time for the exit status.
    return std::fflush(stdout) == 0 ? 0 : 1;
}

// Returns -1 to go on, or the exit status.
int parseOptions(int argc, char** argv, Options& options) {
    // Each argument is offered to one parser after another, and the first that takes it moves on
    // to the next argument. What nothing takes, and does not look like an option, is the DEVICE. A
    // repeated option replaces its earlier value, except that the names kept for messages are
    // those of the first one given.
    bool deviceGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Acts at its place in the line: a wrong option before it ends the program with 2 first,
        // and anything after it is not looked at.
        if (arg == "--help" || arg == "-h") {
            std::fputs(usage, stdout);
            return 0;
        }
        if (arg == "--version") {
            std::printf("zep %s\n", ZEP_VERSION);
            return 0;
        }
        if (const std::optional<std::string> target = optionValue(argc, argv, i, "--printer")) {
            options.printer = *target;
            // "|" announces a command, so on its own it names nothing to run.
            if (options.printer.empty() || options.printer == "|") {
                std::fputs("zep: --printer needs a target\n", stderr);
                return 2;
            }
            continue;
        }
        if (const std::optional<std::string> speed = optionValue(argc, argv, i, "--speed")) {
            // Cleared first, so that a wrong second --speed is not hidden by a good earlier one.
            options.speed.reset();
            for (const SpeedName& row : speedNames)
                if (row.name == *speed) options.speed = row.selection;
            if (speed->empty()) {
                std::fprintf(stderr, "zep: --speed needs a value\n%s", usage);
                return 2;
            }
            if (!options.speed) {
                std::fprintf(stderr, "zep: --speed: \"%s\" is not 60, 75, 100, 110, 150, 300 or special\n%s",
                             speed->c_str(), usage);
                return 2;
            }
            continue;
        }
        if (const std::optional<std::string> call = optionValue(argc, argv, i, "--mycall")) {
            const std::optional<std::string> taken = callFromWord(*call);
            // A length that differs means callFromWord took only part of what was typed, and such
            // a word is refused instead of being quietly shortened.
            if (!taken || taken->size() != call->size()) {  // as it stands: nothing stripped
                std::fprintf(stderr, "zep: --mycall: \"%s\" is not a call sign\n%s", call->c_str(), usage);
                return 2;
            }
            options.myCall = *taken;
            continue;
        }
        if (const std::optional<std::string> path = optionValue(argc, argv, i, "--log")) {
            if (path->empty()) {
                std::fprintf(stderr, "zep: --log needs a file\n%s", usage);
                return 2;
            }
            options.logPath = *path;
            continue;
        }
        if (arg == "--list-audio") {
            options.listAudio = true;
            continue;
        }
        // The part before '=', or the whole argument without one: "--tx-level=-10" is remembered
        // as "--tx-level". It has to come from `arg`, since the parsers below may move i on to the
        // value.
        const std::string_view name = arg.substr(0, arg.find('='));
        if (const int status = lineOption(argc, argv, i, options.audio); status != -1) {
            if (status != 0) return status;
            if (options.lineOptionGiven.empty()) options.lineOptionGiven = name;
            continue;
        }
        if (const int status = decodeOption(argc, argv, i, options.decode); status != -1) {
            if (status != 0) return status;
            if (options.decodeOptionGiven.empty()) options.decodeOptionGiven = name;
            continue;
        }
        if (arg == "--encode") {
            options.encode = true;
            continue;
        }
        if (arg == "--reverse") {
            options.tones.reverse = true;
            continue;
        }
        // A value of "-" is accepted here; decodeFile takes it as standard input.
        if (const std::optional<std::string> path = optionValue(argc, argv, i, "--decode")) {
            if (path->empty()) {
                std::fprintf(stderr, "zep: --decode needs a file\n%s", usage);
                return 2;
            }
            options.decodePath = *path;
            continue;
        }
        // Both spellings fill the same field, and "-o=FILE" works as well. The long one is tried
        // only when the short one did not match.
        std::optional<std::string> out = optionValue(argc, argv, i, "-o");
        if (!out) out = optionValue(argc, argv, i, "--output");
        if (out) {
            if (out->empty()) {
                std::fprintf(stderr, "zep: -o needs a file\n%s", usage);
                return 2;
            }
            options.outPath = *out;
            continue;
        }
        struct ToneNumber {
            const char* name;
            double low, high;
            double* field;
            bool whole = false;
        };
        // The sample rate is kept as an int while the table fills doubles, so it goes through this
        // copy and back.
        double rate = options.tones.sampleRate;
        // Built anew for each argument because a row points at the local `rate`. The limits are
        // inclusive, and --rate alone must be whole.
        const ToneNumber toneNumbers[] = {
            {"--baud", 10, 1200, &options.tones.baud},
            {"--mark", 100, 20000, &options.tones.mark},
            {"--shift", 10, 2000, &options.tones.shift},
            {"--rate", 8000, 48000, &rate, true},
        };
        bool matched = false;
        for (const ToneNumber& row : toneNumbers) {
            if (const std::optional<std::string> value = optionValue(argc, argv, i, row.name)) {
                if (toneNumber(*value, row.name, row.low, row.high, *row.field, row.whole) != 0) return 2;
                matched = true;
                break;
            }
        }
        // Runs whether or not a row matched; without a match it writes back the same number.
        options.tones.sampleRate = static_cast<int>(rate);
        if (matched) continue;
        // A lone "-" is not treated as an option and goes on as the DEVICE. Negative values do not
        // get here, as optionValue has already consumed them with their option.
        if (arg.starts_with("-") && arg != "-") {
            std::fprintf(stderr, "zep: unknown option %s\n%s", argv[i], usage);
            return 2;
        }
        if (deviceGiven) {
            std::fprintf(stderr, "zep: only one DEVICE may be given\n%s", usage);
            return 2;
        }
        options.device = std::string(arg);
        deviceGiven = true;
    }
    return -1;
}

// The last screen drawn as it stands and left in place, the cursor on the line below its text.
bool leaveTerminal(TerminalState& t) { return pcFinish(t.pc); }

// The terminal back as it was, then the report below the last screen's text, and what the
// line warns of once closed.
int endWithReport(TerminalState& t, const std::string& report, int status) {
    // The order matters: everything is closed while the terminal is still held, then the terminal
    // is given back, and only then is anything printed, so the report is not lost with the screen.
    closeEverything(t);
    // False means that the cursor is not on an empty line, and the first text then starts with a
    // line break. Each text ends its own line, so a second one needs none.
    bool onFreeLine = leaveTerminal(t);
    // The closing warning is asked for after closeEverything, since it concerns how the line
    // closed. Empty texts print nothing.
    for (const std::string& text : {report, pcClosingWarning(t.pc)}) {
        if (text.empty()) continue;
        std::fprintf(stderr, "%szep: %s\n", onFreeLine ? "" : "\r\n", text.c_str());
        onFreeLine = true;
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    // 0 also ends the run here, for --help and --version; only -1 goes on.
    if (const int status = parseOptions(argc, argv, options); status >= 0) return status;
    // The commands are tried in the order --encode, --list-audio, --decode, and the terminal
    // program runs only when none was given.
    if (options.encode && options.decodePath) {
        std::fprintf(stderr, "zep: --encode and --decode exclude each other\n%s", usage);
        return 2;
    }
    // Keeps --channel and --unshift from being silently ignored when no recording is decoded.
    if (!options.decodeOptionGiven.empty() && !options.decodePath) {
        std::fprintf(stderr, "zep: %s is for --decode\n%s", options.decodeOptionGiven.c_str(), usage);
        return 2;
    }
    if (options.encode) {
        if (options.outPath.empty()) {
            std::fprintf(stderr, "zep: --encode needs -o OUT.wav\n%s", usage);
            return 2;
        }
        return encodeToFile(options.tones, stdin, options.outPath);
    }
    if (options.listAudio) return listAudio();
    if (options.decodePath) {
        options.decode.tones = options.tones;
        // --afc is parsed as a line option, so its value has to be fetched from there.
        options.decode.afc = options.audio.afc;
        return decodeFile(options.decode, *options.decodePath, stdout);
    }
    // Comes after the --decode branch has returned, so that "--decode FILE --afc off" is not
    // refused for want of an audio device.
    if (!options.lineOptionGiven.empty() && !isAudioDevice(options.device)) {
        std::fprintf(stderr, "zep: %s is for a line of tones (audio:PCM or wav:IN.wav), not %s\n%s",
                     options.lineOptionGiven.c_str(), options.device.c_str(), usage);
        return 2;
    }

    // Static storage keeps it off the stack.
    static TerminalState t;  // large; lives for the whole run
    t.myCall = options.myCall;
    t.log.path = options.logPath;
    // A log that is there but does not read is refused before anything else: nothing may be
    // appended to a file that is not the operator's log.
    if (const std::string reason = logOpen(t.log); !reason.empty()) {
        std::fprintf(stderr, "zep: the log %s; give another with --log FILE\n", reason.c_str());
        return 1;
    }
    t.pc.printer.target = options.printer;
    t.pc.com.device = options.device;
    options.audio.tones = options.tones;
    // The tones, the device and the audio settings must all be in place before pcStartLine opens
    // the line.
    pcSetAudioLine(t.pc, options.audio);
    // Refused here, before the terminal is taken over: a second copy, or a wrong DEVICE,
    // never reaches the menu.
    if (const Failure err = pcStartLine(t.pc); err != 0) {
        std::fprintf(stderr, "zep: %s: %s\n", options.device.c_str(), comOpenFailureText(t.pc.com, err).c_str());
        return 1;
    }

    // Until this succeeds messages go out with a plain fprintf; after it, each way out passes
    // through endWithReport so that the terminal is restored.
    if (const Failure err = pcStart(t.pc, STDIN_FILENO, STDOUT_FILENO); err != 0) {
        std::fprintf(stderr, "zep: %s\n", pcStartFailureText(err).c_str());
        return 1;
    }

    try {
        startUp(t);
        // After startUp, whose defaults would otherwise replace the speed asked for.
        if (options.speed) selectSpeed(t, *options.speed);
        // Returns when the operator leaves the program normally; the other ways out arrive as the
        // exceptions below.
        runEntries(t, Entry::enterMenu);
    } catch (const UnguardedFailure& failure) {
        return endWithReport(t, failure.report, 1);
    } catch (const ProgramInterrupted& interrupted) {
        // Follows the shell's convention for a run ended by a signal: SIGTERM, number 15, gives
        // 143.
        return endWithReport(t, interruptionReport(interrupted), 128 + interrupted.signal);
    } catch (const std::bad_alloc&) {
        // The program's own buffers are bounded; this is the machine running out, so the
        // same way out as any other unguarded failure.
        return endWithReport(t, "out of memory", 1);
    }
    // There is no report, but a warning from closing the line is still printed; the status stays
    // 0.
    return endWithReport(t, "", 0);
}
