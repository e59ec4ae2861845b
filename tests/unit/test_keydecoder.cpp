/*
 * Feeds raw terminal bytes to the key decoder and compares the keys that come out. A decoder keeps
 * unfinished input between calls, so the same bytes must give the same keys however they are cut
 * up. What is still pending becomes keys either when later bytes settle it or when the caller
 * reports a pause. The table of sequences is run twice, whole and split at every position, and the
 * tests after it cover mouse reports, bad input, Alt, character sets and pasted text. The last
 * test compares random chunkings with decoding in one go.
 */
#include "host/keydecoder.h"

#include <gtest/gtest.h>

#include <random>
#include <tuple>
#include <string>
#include <vector>

namespace {

// Returns only the keys that these bytes complete. An unfinished rest stays in the caller's
// decoder for the next call.
std::vector<KeyText> decodeAll(KeyDecoder& decoder, std::string_view bytes) {
    std::vector<KeyText> keys;
    decodeKeyBytes(decoder, bytes, keys);
    return keys;
}

// Uses a new decoder for each call, so a sequence left unfinished at the end yields no key and is
// lost with it.
std::vector<KeyText> decodeAll(std::string_view bytes, bool rxvtFunctionKeys = false) {
    KeyDecoder decoder;
    decoder.rxvtFunctionKeys = rxvtFunctionKeys;
    return decodeAll(decoder, bytes);
}

using S = ScanCode;
KeyText ext(ScanCode code) { return extendedKey(code); }

// `terminal` only labels a failure. `rxvtFunctionKeys` is what changes the decoding, and the linux
// rows set it as well.
struct SequenceCase {
    const char* terminal;
    std::string bytes;
    KeyText key;
    bool rxvtFunctionKeys = false;
};

// In the xterm forms the number after the semicolon is 1 plus Shift 1, Alt 2 and Ctrl 4. So 20;6
// is 1 + 1 + 4, Shift and Ctrl, and gives Ctrl-F9, while 20;7 is 1 + 2 + 4, Alt and Ctrl, and
// gives Alt-F9. Shift with a cursor key gives the plain cursor key.
const std::vector<SequenceCase> sequenceCases = {
    // terminal  bytes                key
    {"xterm", "\x1bOP", ext(S::f1)},       {"xterm", "\x1bOQ", ext(S::f2)},
    {"xterm", "\x1bOR", ext(S::f3)},       {"xterm", "\x1bOS", ext(S::f4)},
    {"xterm", "\x1b[15~", ext(S::f5)},     {"xterm", "\x1b[17~", ext(S::f6)},
    {"xterm", "\x1b[18~", ext(S::f7)},     {"xterm", "\x1b[19~", ext(S::f8)},
    {"xterm", "\x1b[20~", ext(S::f9)},     {"xterm", "\x1b[21~", ext(S::f10)},
    {"xterm", "\x1b[23~", ext(S::f11)},    {"xterm", "\x1b[24~", ext(S::f12)},
    {"xterm", "\x1b[1;2P", ext(S::shiftF1)},    {"xterm", "\x1b[1;2S", ext(S::shiftF4)},
    {"xterm", "\x1b[20;2~", ext(S::shiftF9)},   {"xterm", "\x1b[21;2~", ext(S::shiftF10)},
    {"xterm", "\x1b[23;2~", ext(S::shiftF11)},  {"xterm", "\x1b[24;2~", ext(S::shiftF12)},
    {"xterm", "\x1b[1;5P", ext(S::ctrlF1)},    {"xterm", "\x1b[21;5~", ext(S::ctrlF10)},
    {"xterm", "\x1b[23;5~", ext(S::ctrlF11)},  {"xterm", "\x1b[24;5~", ext(S::ctrlF12)},
    {"xterm", "\x1b[1;3P", ext(S::altF1)},   {"xterm", "\x1b[21;3~", ext(S::altF10)},
    {"xterm", "\x1b[23;3~", ext(S::altF11)},  {"xterm", "\x1b[24;3~", ext(S::altF12)},
    {"xterm", "\x1b[20;4~", ext(S::altF9)},  {"xterm", "\x1b[20;6~", ext(S::ctrlF9)},  // Alt over Shift, Ctrl over Shift
    {"xterm", "\x1b[20;7~", ext(S::altF9)},  {"xterm", "\x1b[20;8~", ext(S::altF9)},  // Alt over Ctrl
    {"xterm", "\x1bO2P", ext(S::shiftF1)},      {"xterm", "\x1bO5S", ext(S::ctrlF4)},
    {"xterm", "\x1b[A", ext(S::up)},       {"xterm", "\x1b[B", ext(S::down)},
    {"xterm", "\x1b[C", ext(S::right)},       {"xterm", "\x1b[D", ext(S::left)},
    {"xterm", "\x1bOA", ext(S::up)},       {"xterm", "\x1bOD", ext(S::left)},
    {"xterm", "\x1b[H", ext(S::home)},       {"xterm", "\x1bOH", ext(S::home)},
    {"xterm", "\x1b[F", ext(S::end)},       {"xterm", "\x1bOF", ext(S::end)},
    {"xterm", "\x1b[2~", ext(S::insert)},      {"xterm", "\x1b[3~", ext(S::del)},
    {"xterm", "\x1b[5~", ext(S::pgUp)},      {"xterm", "\x1b[6~", ext(S::pgDn)},
    {"xterm", "\x1b[1;2A", ext(S::up)},    {"xterm", "\x1b[1;2H", ext(S::home)},
    {"xterm", "\x1b[1;5D", ext(S::ctrlLeft)},   {"xterm", "\x1b[1;5C", ext(S::ctrlRight)},
    {"xterm", "\x1b[1;5F", ext(S::ctrlEnd)},   {"xterm", "\x1b[6;5~", ext(S::ctrlPgDn)},
    {"xterm", "\x1b[1;5H", ext(S::ctrlHome)},   {"xterm", "\x1b[5;5~", ext(S::ctrlPgUp)},
    {"xterm", "\x1b[1;5A", ext(S::ctrlUp)},   {"xterm", "\x1b[1;5B", ext(S::ctrlDown)},
    {"xterm", "\x1b[2;5~", ext(S::ctrlInsert)},   {"xterm", "\x1b[3;5~", ext(S::ctrlDel)},
    {"xterm", "\x1b[1;3H", ext(S::altHome)},   {"xterm", "\x1b[1;3A", ext(S::altUp)},
    {"xterm", "\x1b[5;3~", ext(S::altPgUp)},   {"xterm", "\x1b[1;3D", ext(S::altLeft)},
    {"xterm", "\x1b[1;3C", ext(S::altRight)},   {"xterm", "\x1b[1;3F", ext(S::altEnd)},
    {"xterm", "\x1b[1;3B", ext(S::altDown)},   {"xterm", "\x1b[6;3~", ext(S::altPgDn)},
    {"xterm", "\x1b[2;3~", ext(S::altInsert)},   {"xterm", "\x1b[3;3~", ext(S::altDel)},
    {"xterm", "\x1b[Z", ext(S::shiftTab)},       {"xterm", "\x1bOM", "\r"},
    {"xterm", "\x1bOj", "*"},           {"xterm", "\x1bOm", "-"},
    {"xterm", "\x1bOp", "0"},           {"xterm", "\x1bOy", "9"},
    {"tmux", "\x1b[1~", ext(S::home)},       {"tmux", "\x1b[4~", ext(S::end)},
    {"screen", "\x1b[7~", ext(S::home)},     {"screen", "\x1b[8~", ext(S::end)},
    {"rxvt", "\x1b[11~", ext(S::f1), true}, {"rxvt", "\x1b[12~", ext(S::f2), true},
    {"rxvt", "\x1b[13~", ext(S::f3), true}, {"rxvt", "\x1b[14~", ext(S::f4), true},
    {"rxvt", "\x1b[23~", ext(S::shiftF1), true}, {"rxvt", "\x1b[24~", ext(S::shiftF2), true},
    {"rxvt", "\x1b[25~", ext(S::shiftF3), true}, {"rxvt", "\x1b[26~", ext(S::shiftF4), true},
    {"rxvt", "\x1b[28~", ext(S::shiftF5), true}, {"rxvt", "\x1b[29~", ext(S::shiftF6), true},
    {"rxvt", "\x1b[31~", ext(S::shiftF7), true}, {"rxvt", "\x1b[32~", ext(S::shiftF8), true},
    {"rxvt", "\x1b[33~", ext(S::shiftF9), true}, {"rxvt", "\x1b[34~", ext(S::shiftF10), true},
    {"rxvt", "\x1b[11^", ext(S::ctrlF1), true}, {"rxvt", "\x1b[33^", ext(S::ctrlF9), true},
    {"rxvt", "\x1b[23$", ext(S::shiftF11), true}, {"rxvt", "\x1b[24^", ext(S::ctrlF12), true},
    {"rxvt", "\x1b[7$", ext(S::home), true},  {"rxvt", "\x1b[7^", ext(S::ctrlHome), true},
    {"rxvt", "\x1b[3@", ext(S::ctrlDel), true}, {"rxvt", "\x1b[2^", ext(S::ctrlInsert), true},
    {"rxvt", "\x1b[a", ext(S::up), true},   {"rxvt", "\x1b[d", ext(S::left), true},
    {"rxvt", "\x1bOa", ext(S::ctrlUp), true},  {"rxvt", "\x1bOb", ext(S::ctrlDown), true},
    {"rxvt", "\x1bOc", ext(S::ctrlRight), true},  {"rxvt", "\x1bOd", ext(S::ctrlLeft), true},
    {"rxvt", "\x1b\x1b[11~", ext(S::altF1), true}, {"rxvt", "\x1b\x1b[A", ext(S::altUp), true},
    {"linux", "\x1b[[A", ext(S::f1), true}, {"linux", "\x1b[[B", ext(S::f2), true},
    {"linux", "\x1b[[E", ext(S::f5), true}, {"linux", "\x1b[17~", ext(S::f6), true},
    {"linux", "\x1b[25~", ext(S::shiftF3), true}, {"linux", "\x1b[33~", ext(S::shiftF9), true},
    {"linux", "\x1b[1~", ext(S::home), true}, {"linux", "\x1b[4~", ext(S::end), true},
    // Esc before a sequence adds Alt
    {"xterm", "\x1b\x1bOP", ext(S::altF1)},  {"xterm", "\x1b\x1b[24~", ext(S::altF12)},
    {"xterm", "\x1b\x1b[20;2~", ext(S::altF9)}, {"xterm", "\x1b\x1b[1;5A", ext(S::altUp)},
};

TEST(KeyDecoderSequences, EachIsOneKey) {
    for (const SequenceCase& c : sequenceCases) {
        KeyDecoder decoder;
        decoder.rxvtFunctionKeys = c.rxvtFunctionKeys;
        // The x shows that the sequence ends exactly where it should: a byte too many would
        // swallow it, a byte too few would leave a stray key before it.
        EXPECT_EQ(decodeAll(decoder, c.bytes + "x"), (std::vector<KeyText>{c.key, "x"})) << c.terminal;
        EXPECT_FALSE(decoderHasPending(decoder)) << c.terminal;
    }
}

TEST(KeyDecoderSequences, SplitAtEveryPositionIsStillOneKey) {
    for (const SequenceCase& c : sequenceCases) {
        // Splitting after the first byte leaves a bare Esc, and a split after Esc O could also be
        // Alt-O. Both must wait, without giving a key, since no pause has been reported.
        for (std::size_t split = 1; split < c.bytes.size(); ++split) {
            KeyDecoder decoder;
            decoder.rxvtFunctionKeys = c.rxvtFunctionKeys;
            EXPECT_TRUE(decodeAll(decoder, c.bytes.substr(0, split)).empty()) << c.terminal << " split " << split;
            EXPECT_TRUE(decoderHasPending(decoder));
            EXPECT_EQ(decodeAll(decoder, c.bytes.substr(split)), std::vector<KeyText>{c.key})
                << c.terminal << " split " << split;
        }
    }
}

// The same bytes mean different keys on different terminals, and only the flag tells them apart.
TEST(KeyDecoderSequences, F11AndF12WithoutTheRxvtMeaning) {
    EXPECT_EQ(decodeAll("\x1b[23~\x1b[24~", false), (std::vector<KeyText>{ext(S::f11), ext(S::f12)}));
    EXPECT_EQ(decodeAll("\x1b[23~\x1b[24~", true), (std::vector<KeyText>{ext(S::shiftF1), ext(S::shiftF2)}));
}

TEST(KeyDecoderSequences, UnknownWellFormedSequencesAreSwallowed) {
    // Among these are focus reports, an old-style mouse report whose three bytes after the M must
    // go with it, and a paste end mark without a start. The failure text leaves out the leading
    // Esc.
    for (const std::string bytes : {"\x1b[<0;10;20m", "\x1b[I", "\x1b[O", "\x1b[?1;2c", "\x1b[M !!", "\x1b[99~",
                                    "\x1b[1;2 q", "\x1bO5E", "\x1b[[Z", "\x1b[201~"}) {
        EXPECT_EQ(decodeAll(bytes + "x"), std::vector<KeyText>{"x"}) << bytes.substr(1);
    }
}

TEST(KeyDecoderMouse, PressesAndTheWheelAreEventsTheRestIsSwallowed) {
    using B = MouseButton;
    // Reports count columns and rows from 1 and mouse keys count from 0, so 80;50 becomes 79, 49.
    // A column beyond the limit is held at the limit, but column 0 makes the report invalid.
    // Reports with too few, too many or empty numbers are swallowed whole.
    const std::vector<std::pair<std::string, std::vector<KeyText>>> cases = {
        {"\x1b[<0;1;1M", {mouseKey({B::left, 0, 0})}},
        {"\x1b[<0;80;50M", {mouseKey({B::left, 79, 49})}},
        {"\x1b[<16;12;30M", {mouseKey({B::left, 11, 29})}},  // with Ctrl
        {"\x1b[<64;5;40M\x1b[<65;5;40M", {mouseKey({B::wheelUp, 4, 39}), mouseKey({B::wheelDown, 4, 39})}},
        {"\x1b[<0;300;2M", {mouseKey({B::left, mouseCellLimit, 1})}},  // past the last cell a key can say
        {"\x1b[<0;3;4m", {}},                                           // the release
        {"\x1b[<2;3;4M", {}},                                           // the right button
        {"\x1b[<32;3;4M", {}},                                          // motion
        {"\x1b[<0;0;4M", {}},                                           // no cell
        {"\x1b[<0;3M", {}},
        {"\x1b[<0;3;4;5M", {}},
        {"\x1b[<;3;4M", {}},
    };
    for (const auto& [bytes, keys] : cases) {
        auto wanted = keys;
        // The x must still arrive, which shows that a swallowed report takes nothing after it
        // along.
        wanted.push_back("x");
        EXPECT_EQ(decodeAll(bytes + "x"), wanted) << bytes.substr(1);
        for (const KeyText& key : keys) EXPECT_TRUE(isMouseKey(key));
    }
    // A mouse key can be turned back into the event it was made from.
    EXPECT_EQ(mouseEventOf(mouseKey({B::wheelDown, 200, 3})), (MouseEvent{B::wheelDown, 200, 3}));
    EXPECT_FALSE(isMouseKey(ext(S::f1)));
}

TEST(KeyDecoderSequences, MalformedSequenceIsDeliveredAsTyped) {
    // A byte that cannot continue the sequence releases the held bytes as single keys and is then
    // decoded afresh. So in the second case the new Esc still starts an Up arrow.
    const std::vector<std::pair<std::string, std::vector<KeyText>>> cases = {
        {"\x1b[1\x01", {"\x1b", "[", "1", "\x01"}},
        {"\x1b[\x1b[A", {"\x1b", "[", ext(S::up)}},
        {"\x1bO\r", {"\x1b", "O", "\r"}},
        {"\x1b[1 2", {"\x1b", "[", "1", " ", "2"}},  // a parameter after an intermediate
    };
    for (const auto& [bytes, keys] : cases) EXPECT_EQ(decodeAll(bytes), keys) << bytes.substr(1);
}

// A sequence that never ends must not hold keys back for good. At some point the held bytes are
// released as typed and the remaining digits follow as plain keys: 42 in all, which are Esc, the
// bracket and 40 digits. Nothing is lost or doubled.
TEST(KeyDecoderSequences, OverlongSequenceIsGivenUpAsTyped) {
    const std::string digits(40, '1');
    KeyDecoder decoder;
    std::vector<KeyText> keys;
    decodeKeyBytes(decoder, "\x1b[", keys);
    for (const char c : digits) {
        decodeKeyBytes(decoder, std::string(1, c), keys);
        EXPECT_LT(decoder.pending.size(), 33u);
    }
    ASSERT_EQ(keys.size(), 42u);
    EXPECT_EQ(keys[0], "\x1b");
    EXPECT_EQ(keys[1], "[");
    EXPECT_EQ(keys[41], "1");
    EXPECT_FALSE(decoderHasPending(decoder));
    // Fed in one piece, the bytes give the same keys as one at a time.
    EXPECT_EQ(decodeAll("\x1b[" + digits), keys);
}

TEST(KeyDecoderAlt, EscBeforeACharacterIsAlt) {
    // Some literals are split after the Esc because a hex escape takes in every hex digit that
    // follows: an unsplit a, A, 1, 9 or 0 would become part of the number. Upper and lower case
    // give the same Alt key. With three Escs before [A the first two count as one typed Esc and
    // the third begins the arrow, so it is Up and not Alt-Up.
    const std::vector<std::pair<std::string, std::vector<KeyText>>> cases = {
        {"\x1b" "a", {ext(S::altA)}}, {"\x1b" "A", {ext(S::altA)}}, {"\x1bq", {ext(S::altQ)}}, {"\x1bp", {ext(S::altP)}},
        {"\x1bl", {ext(S::altL)}},    {"\x1bz", {ext(S::altZ)}},    {"\x1bm", {ext(S::altM)}}, {"\x1b" "1", {ext(S::alt1)}},
        {"\x1b" "9", {ext(S::alt9)}}, {"\x1b" "0", {ext(S::alt0)}}, {"\x1b-", {ext(S::altMinus)}}, {"\x1b=", {ext(S::altEquals)}},
        {"\x1b!", {"\x1b", "!"}},          // no Alt code: Esc, then the key
        {"\x1b\r", {"\x1b", "\r"}},
        {"\x1b\x1bx", {"\x1b", "x"}},      // Esc Esc is one Esc
        {"\x1b\x1b\x1b[A", {"\x1b", ext(S::up)}},
    };
    for (const auto& [bytes, keys] : cases) EXPECT_EQ(decodeAll(bytes), keys) << bytes.substr(1);
}

// Esc alone may be the key or the start of a sequence, and the bytes cannot tell which. The
// decoder therefore waits until the caller calls decodeKeyPause, which turns what is held into
// keys.
TEST(KeyDecoderPause, PendingBytesBecomeKeysAsTyped) {
    const std::vector<std::pair<std::string, std::vector<KeyText>>> cases = {
        {"\x1b", {"\x1b"}},
        {"\x1b\x1b", {"\x1b"}},
        {"\x1b[", {"\x1b", "["}},
        {"\x1b[1;", {"\x1b", "[", "1", ";"}},
        {"\x1bO", {ext(S::altO)}},  // Alt-O: nothing followed
        {"\x1b\x1b[2", {"\x1b", "[", "2"}},
        {"ab\x1b", {"a", "b", "\x1b"}},
    };
    for (const auto& [bytes, keys] : cases) {
        KeyDecoder decoder;
        // Holds the keys that were certain at once, such as a and b in the last case. The pause
        // appends the rest to them.
        std::vector<KeyText> got = decodeAll(decoder, bytes);
        EXPECT_TRUE(decoderHasPending(decoder)) << bytes.substr(1);
        decodeKeyPause(decoder, got);
        EXPECT_EQ(got, keys) << bytes.substr(1);
        EXPECT_FALSE(decoderHasPending(decoder));
        // A left-over Esc or bracket would spoil this F1.
        EXPECT_EQ(decodeAll(decoder, "\x1bOP"), std::vector<KeyText>{ext(S::f1)}) << "decodes again after the pause";
    }
    // A pause with nothing pending adds no key, so it does no harm to report one at any time.
    KeyDecoder idle;
    std::vector<KeyText> none;
    decodeKeyPause(idle, none);
    EXPECT_TRUE(none.empty());
}

TEST(KeyDecoderBytes, ControlCharactersAreKeys) {
    // DEL comes out as backspace. The NUL case is built with a length, because a literal would be
    // taken as an empty string.
    const std::vector<std::pair<std::string, KeyText>> cases = {
        {"\x03", "\x03"}, {"\x11", "\x11"}, {"\x13", "\x13"}, {"\x1a", "\x1a"}, {"\r", "\r"}, {"\n", "\n"},
        {"\t", "\t"},     {"\x7f", "\b"},   {"\b", "\b"},     {"\x1c", "\x1c"}, {"z", "z"},   {"~", "~"},
        {std::string(1, '\0'), ext(S::ctrlAt)},  // Ctrl-@ as the BIOS gives it, never a bare NUL
    };
    for (const auto& [bytes, key] : cases) {
        EXPECT_EQ(decodeAll(bytes), std::vector<KeyText>{key}) << static_cast<int>(bytes[0]);
    }
}

TEST(KeyDecoderBytes, Utf8BecomesThePcCharacter) {
    // Each character becomes one byte of the PC character set, and one that has no place there is
    // dropped without a substitute. Broken UTF-8 is dropped too, but the byte that breaks it off
    // is decoded in its own right, so the a, or the Esc of a sequence, is not lost.
    const std::vector<std::pair<std::string, std::vector<KeyText>>> cases = {
        {"\xc3\xa9", {"\x82"}},                      // é
        {"\xc3\xbc\xc2\xbd", {"\x81", "\xab"}},      // ü ½
        {"\xe2\x96\x91", {"\xb0"}},                  // ░
        {"\xe2\x82\xac" "a", {"a"}},                 // € has no PC character
        {"\xf0\x9f\x98\x80" "a", {"a"}},             // nor an emoji
        {"\xc3" "a", {"a"}},                         // cut short
        {"\x80\xbf" "a", {"a"}},                     // stray continuations
        {"\xc0\xaf\xe0\x80\xaf" "a", {"a"}},         // overlong forms of "/"
        {"\xe2\x82\x1bOP", {ext(S::f1)}},               // a sequence cuts it short
    };
    for (const auto& [bytes, keys] : cases) EXPECT_EQ(decodeAll(bytes), keys) << bytes;

    KeyDecoder decoder;
    // An unfinished character is held across calls just as a sequence is.
    EXPECT_TRUE(decodeAll(decoder, "\xe2\x96").empty());
    EXPECT_EQ(decodeAll(decoder, "\x91"), std::vector<KeyText>{"\xb0"});
}

TEST(KeyDecoderBytes, OneByteCharsetsBecomeThePcCharacter) {
    // The tests above leave the charset at its default and get UTF-8. Here each high byte is a
    // character by itself: E9 would open a three-byte UTF-8 character, but in Latin-1 it is é.
    // With the ascii charset FC still gives ü.
    const std::vector<std::tuple<Charset, std::string, std::vector<KeyText>>> cases = {
        {Charset::latin1, "\xe9\xbd" "a", {"\x82", "\xab", "a"}},  // é ½: Latin-1 bytes, not UTF-8
        {Charset::latin1, "\xc4\xd6\xa9", {"\x8e", "\x99"}},        // Ä Ö; © has no PC character
        {Charset::latin9, "\xbd\xa4" "a", {"a"}},                   // œ and € have no PC character
        {Charset::ascii, "\x85\xfc", {"\x81"}},                     // a C1 control is dropped
    };
    for (const auto& [charset, bytes, keys] : cases) {
        KeyDecoder decoder;
        decoder.charset = charset;
        EXPECT_EQ(decodeAll(decoder, bytes), keys) << bytes;
    }
}

TEST(KeyDecoderPaste, PastedTextIsCharactersBetweenMarks) {
    const KeyText start = pasteStartKey, end = pasteEndKey;
    // Inside a paste nothing is decoded as a sequence: Esc, Ctrl-C and DEL are dropped, and the
    // letters that follow an Esc are text. Tab stays. CR LF, a lone LF and a lone CR each become
    // one CR, so two LFs in a row give two. After the end mark, Esc O P is F1 again.
    const std::vector<std::pair<std::string, std::vector<KeyText>>> cases = {
        {"\x1b[200~Ab\x1b[201~c", {start, "A", "b", end, "c"}},
        {"\x1b[200~1\r\n2\n3\r4\n\n\x1b[201~", {start, "1", "\r", "2", "\r", "3", "\r", "4", "\r", "\r", end}},
        {"\x1b[200~\x1bOP\x1b[A\x03\x1b[201~\x1bOP", {start, "O", "P", "[", "A", end, ext(S::f1)}},
        {"\x1b[200~\xc3\xa9\x7f\t\x1b[201~", {start, "\x82", "\t", end}},
    };
    for (const auto& [bytes, keys] : cases) {
        EXPECT_EQ(decodeAll(bytes), keys) << bytes;
        KeyDecoder decoder;  // one byte at a time: an end mark split across reads still ends it
        std::vector<KeyText> got;
        for (const char c : bytes) decodeKeyBytes(decoder, std::string_view(&c, 1), got);
        EXPECT_EQ(got, keys) << bytes;
    }
    KeyDecoder decoder;
    // The start of a possible end mark is held back, while the x before it is delivered at once.
    EXPECT_EQ(decodeAll(decoder, "\x1b[200~x\x1b[20"), (std::vector<KeyText>{start, "x"}));
    std::vector<KeyText> keys;
    decodeKeyPause(decoder, keys);
    // The Esc of the broken mark is dropped like any other inside a paste, and only its printable
    // bytes come out.
    EXPECT_EQ(keys, (std::vector<KeyText>{"[", "2", "0"})) << "no end mark after all: text";
}

TEST(KeyDecoderRobustness, AnyChunkingOfRandomBytesDecodesAlike) {
    // The fixed seed gives the same bytes on every run, so a failing round can be repeated.
    std::mt19937 random(437);
    // Bytes that make sequences likely, then anything.
    const std::string alphabet = "\x1b\x1b\x1b[[O;~$^@12357ABPZa\xc3\xa9\x80\r";
    for (int round = 0; round < 300; ++round) {
        std::string bytes;
        for (int i = 0; i < 60; ++i) {
            bytes.push_back(round % 2 == 0 ? alphabet[random() % alphabet.size()] : static_cast<char>(random()));
        }
        KeyDecoder whole;
        const std::vector<KeyText> expected = decodeAll(whole, bytes);
        KeyDecoder chunked;
        std::vector<KeyText> got;
        for (std::size_t at = 0; at < bytes.size();) {
            // Chunks of 1 to 7 bytes, so cuts fall inside sequences and inside UTF-8 characters.
            // The last one may be shorter, as substr stops at the end.
            const std::size_t length = 1 + random() % 7;
            decodeKeyBytes(chunked, std::string_view(bytes).substr(at, length), got);
            ASSERT_LE(chunked.pending.size(), 33u);
            at += length;
        }
        EXPECT_EQ(got, expected) << "round " << round;
        // Equal keys are not enough: what is still held must match too, or the next bytes would
        // decode differently.
        EXPECT_EQ(chunked.pending, whole.pending);
        // A key is one character, or a NUL followed by a code.
        for (const KeyText& key : got) EXPECT_TRUE(key.size() == 1 || (key.size() == 2 && key[0] == '\0'));
    }
}

}  // namespace
