// The contact's pure parts: which words are calls, the tags in text that goes out, and the
// log's ADIF records read back as the dupe check reads them.
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>

#include "contact/adif.h"
#include "contact/callsign.h"
#include "contact/logbook.h"
#include "contact/tags.h"
#include "testfiles.h"

namespace {

struct WordCase {
    const char* word;
    const char* call;  // nullptr: not a call
};

// Punctuation around a word is trimmed and letters are raised, so "dl1abc," and "/DL1ABC/" both
// give DL1ABC, while a slash inside stays, as in PA/DL1ABC. A hyphen or a doubled slash inside
// refuses the whole word instead of splitting it, and digits alone or letters alone are no call.
TEST(CallFromWord, TakesCallsAndRefusesTheRest) {
    const WordCase cases[] = {
        {"DL1ABC", "DL1ABC"},   {"dl1abc,", "DL1ABC"},   {"(W1AW)", "W1AW"},       {"K2XYZ.", "K2XYZ"},
        {"DL1ABC/P", "DL1ABC/P"}, {"PA/DL1ABC", "PA/DL1ABC"}, {"/DL1ABC/", "DL1ABC"}, {"3DA0XYZ", "3DA0XYZ"},
        {"599", nullptr},       {"TEST", nullptr},       {"", nullptr},            {"...", nullptr},
        {"DL1ABCDEFGH", nullptr}, {"DL1-ABC", nullptr},  {"DL1//P", nullptr},      {"K", nullptr},
    };
    for (const WordCase& c : cases) {
        const std::optional<std::string> call = callFromWord(c.word);
        if (c.call == nullptr)
            EXPECT_FALSE(call.has_value()) << c.word << " gave " << call.value_or("");
        else
            EXPECT_EQ(call.value_or("(none)"), c.call) << c.word;
    }
}

TEST(ExpandTags, ExactTagsExpandAndTheRestGoesOutAsItStands) {
    const TagValues v{.call = "DL1ABC", .myCall = "W1AW", .name = "HANS", .rst = "599", .nr = "007", .utc = "2130"};
    // Names must match in full and in upper case: <call> stays, and <CALL followed by a blank is
    // no tag. In <<CALL>> only the inner pair is replaced, which leaves <DL1ABC>. A tag may
    // repeat, as <NR> does.
    const ExpandedText e = expandTags("<CALL> DE <MYCALL> <RST> <NR> <NR> <UTC> TNX <NAME> <call> <CALL <X> <<CALL>>", v);
    EXPECT_EQ(e.text, "DL1ABC DE W1AW 599 007 007 2130 TNX HANS <call> <CALL <X> <DL1ABC>");
    EXPECT_TRUE(e.logAt.empty());
    EXPECT_EQ(e.emptyTags, 0);
    EXPECT_FALSE(holdsTag("CQ CQ DE W1AW <CQ> < >"));
    EXPECT_TRUE(holdsTag("73 <LOG>"));
}

TEST(ExpandTags, LogStandsWhereItWasAndEmptyValuesSendNothing) {
    const ExpandedText e = expandTags("TU <CALL> 73<LOG> QRZ<LOG>", TagValues{.call = "", .myCall = "", .name = "", .rst = "599", .nr = "", .utc = ""});
    EXPECT_EQ(e.text, "TU  73 QRZ");
    // Offsets count in the expanded text, not in the template. The empty call leaves "TU " and "
    // 73" side by side, six characters, so the first <LOG> is at 6; " QRZ" adds four and the
    // second is at 10, the end of the text.
    EXPECT_EQ(e.logAt, (std::vector<std::size_t>{6, 10}));
    EXPECT_EQ(e.emptyTags, 1);
}

// The end lies 312 seconds after the start, so a start of 21:00:00 must give a TIME_OFF of 210512.
LoggedContact sample() {
    return LoggedContact{.call = "DL1ABC", .name = "HANS", .rstSent = "599", .rstReceived = "579",
                         .nrReceived = "012", .myCall = "W1AW", .nrSent = 7,
                         .timeOn = 1797800400,  // 2026-12-20 21:00:00 UTC
                         .timeOff = 1797800712, .frequencyHz = 14083500};
}

TEST(Adif, ARecordHoldsEveryFieldWithItsByteLength) {
    // The number in a tag counts the bytes of the value and not the blank behind it. 14083500 Hz
    // goes out in MHz with six decimals, 14.083500, hence length 9. The sent number is not padded,
    // but the received one stays 012 as it was copied.
    EXPECT_EQ(adifRecord(sample()),
              "<CALL:6>DL1ABC <QSO_DATE:8>20261220 <TIME_ON:6>210000 <QSO_DATE_OFF:8>20261220 "
              "<TIME_OFF:6>210512 <MODE:4>RTTY <RST_SENT:3>599 <RST_RCVD:3>579 <NAME:4>HANS <STX:1>7 "
              "<SRX:3>012 <STATION_CALLSIGN:4>W1AW <FREQ:9>14.083500 <BAND:3>20m <EOR>\n");
    LoggedContact c = sample();
    c.frequencyHz = 0;
    // A received number that is not made of digits goes into SRX_STRING in place of SRX.
    c.nrReceived = "A1";
    c.name = "J\xf6rg";  // anything but ASCII becomes '?', so the lengths hold for every reader
    const std::string record = adifRecord(c);
    EXPECT_EQ(record.find("<FREQ"), std::string::npos);
    EXPECT_EQ(record.find("<BAND"), std::string::npos);
    EXPECT_NE(record.find("<SRX_STRING:2>A1 "), std::string::npos);
    EXPECT_NE(record.find("<NAME:4>J?rg "), std::string::npos);
}

TEST(Adif, WhatIsWrittenReadsBack) {
    std::string file = adifHeader("1.0", 1797800400);
    EXPECT_TRUE(file.starts_with("zep log"));
    EXPECT_NE(file.find("<ADIF_VER:5>3.1.4 "), std::string::npos);
    EXPECT_NE(file.find("<CREATED_TIMESTAMP:15>20261220 210000 "), std::string::npos);
    file += adifRecord(sample());
    LoggedContact other = sample();
    other.call = "K2XYZ";
    other.frequencyHz = 7045000;
    other.nrSent = 8;
    file += adifRecord(other);
    const AdifScan scan = scanAdif(file);
    EXPECT_EQ(scan.error, "");
    ASSERT_EQ(scan.records.size(), 2u);
    EXPECT_EQ(scan.records[0].call, "DL1ABC");
    EXPECT_EQ(scan.records[0].band, "20M");
    EXPECT_EQ(scan.records[1].band, "40M");
    EXPECT_EQ(scan.records[1].nrSent, 8);
}

TEST(Adif, OtherLoggersFilesReadAndWhatIsNotAdifIsRefused) {
    // Another program's: no header, lower case, types, comments between records.
    const AdifScan theirs = scanAdif("<call:5>k2xyz<band:3:E>20M<stx:2:N>12<eor>\n# note\n<CALL:4>W1AW<EOR>");
    EXPECT_EQ(theirs.error, "");
    ASSERT_EQ(theirs.records.size(), 2u);
    EXPECT_EQ(theirs.records[0].call, "K2XYZ");
    EXPECT_EQ(theirs.records[0].nrSent, 12);
    EXPECT_EQ(theirs.records[1].band, "");
    EXPECT_TRUE(scanAdif("").error.empty());
    // Refused in turn: no tag at all, a length past the end of the text, a missing length, a
    // length that is no number, <EOH> after a contact's field, <EOH> after a record, and a tag cut
    // before its closing bracket.
    for (const char* text : {"a text file\nwith lines", "<CALL:9>DL1", "<CALL>DL1ABC<EOR>", "<CALL:x>D<EOR>",
                             "<CALL:6>DL1ABC<EOH>", "head <EOR> <EOH>", "<CALL:3>W1A<EO"})
        EXPECT_NE(scanAdif(text).error, "") << text;
    // A record not ended yet (the file cut by a crash in another program) is no record.
    EXPECT_EQ(scanAdif("<CALL:3>W1A").error, "");
    EXPECT_TRUE(scanAdif("<CALL:3>W1A").records.empty());
}

TEST(Adif, BandsOfFrequencies) {
    EXPECT_EQ(bandOf(3580000), "80m");
    EXPECT_EQ(bandOf(14080000), "20m");
    EXPECT_EQ(bandOf(28080000), "10m");
    EXPECT_EQ(bandOf(144100000), "2m");
    EXPECT_EQ(bandOf(14500000), "");
    EXPECT_EQ(bandOf(0), "");
}

}  // namespace

// The log as zep keeps it: read at start-up, appended to, the header only on a new file, and
// a file that is not a log left alone.
TEST(LogBook, ReadsAppendsAndKnowsItsCallsAndSerialNumbers) {
    TempFolder folder;
    ASSERT_TRUE(folder.ready());
    LogBook book;
    book.path = folder.file("zep.adi");
    ASSERT_EQ(logOpen(book), "");  // none yet: an empty log
    EXPECT_EQ(logNextNr(book), 1);
    LoggedContact c = sample();
    // With no frequency the records carry no band, which the dupe check further down depends on.
    c.frequencyHz = 0;
    c.nrSent = 1;
    ASSERT_EQ(logAppend(book, c, c.timeOff), 0);
    c.call = "K2XYZ";
    c.nrSent = 2;
    ASSERT_EQ(logAppend(book, c, c.timeOff), 0);
    // Closed first, so that the second book learns its calls and numbers from the file and shares
    // only the path.
    logClose(book);

    LogBook again;
    again.path = book.path;
    ASSERT_EQ(logOpen(again), "");
    EXPECT_EQ(logNextNr(again), 3);
    EXPECT_TRUE(logHolds(again, "K2XYZ", "20m"));  // the record has no band: a dupe on any
    // W1AW stands in both records, but as the station's own call, which does not make it a station
    // worked.
    EXPECT_FALSE(logHolds(again, "W1AW", ""));
    std::string content;
    ASSERT_EQ(journalRead(book.path, content), 0);
    // The first and the last find meet when the header's end stands once: the second append wrote
    // no second header.
    EXPECT_EQ(content.find("<EOH>"), content.rfind("<EOH>"));
    EXPECT_EQ(scanAdif(content).records.size(), 2u);
}

TEST(LogBook, AFileThatIsNoLogIsRefusedAndKept) {
    TempFolder folder;
    ASSERT_TRUE(folder.ready());
    ASSERT_TRUE(writeBytes(folder.file("notes.adi"), "shopping: eggs <milk"));
    // A folder exists under the name but cannot be read as a file, so it must not pass for a log
    // not yet made.
    ASSERT_EQ(mkdir(folder.file("folder.adi").c_str(), 0700), 0);
    for (const char* name : {"notes.adi", "folder.adi"}) {
        LogBook book;
        book.path = folder.file(name);
        EXPECT_NE(logOpen(book).find(book.path + ": "), std::string::npos) << name;
    }
    std::string content;
    ASSERT_EQ(journalRead(folder.file("notes.adi"), content), 0);
    EXPECT_EQ(content, "shopping: eggs <milk");
}
