/*
 * Turns contacts into ADIF text and reads such text back into the few values kept of each record.
 * On the way out, header and record pass each value through one tag writer, which drops empty
 * values, so an absent item leaves no tag. On the way in, a single forward pass hops from tag to
 * tag by the declared lengths. It stops at the first malformed tag, returning an error beside the
 * records gathered until then.
 */
#include "contact/adif.h"

#include <array>
#include <charconv>
#include <cstdio>

#include "pc/clock.h"

namespace {

// UTC whatever TZ says: the log's times are the same on every machine.
std::string dateOf(long long seconds) {
    const ClockReading c = utcClockOf(seconds);
    char text[48];
    std::snprintf(text, sizeof text, "%04d%02d%02d", c.year, c.month, c.day);
    return text;
}

std::string timeOf(long long seconds) {
    const ClockReading c = utcClockOf(seconds);
    char text[48];
    std::snprintf(text, sizeof text, "%02d%02d%02d", c.hour, c.minute, c.second);
    return text;
}

std::string ascii(std::string_view value) {
    std::string out;
    for (const char c : value) out += static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7F ? c : '?';
    return out;
}

void field(std::string& out, std::string_view name, std::string_view value) {
    if (value.empty()) return;
    const std::string data = ascii(value);
    out += '<';
    out += name;
    out += ':';
    out += std::to_string(data.size());
    out += '>';
    out += data;
    out += ' ';
}

bool allDigits(std::string_view s) {
    // An empty value is no number; adifRecord then picks SRX_STRING, but field writes nothing for
    // it.
    if (s.empty()) return false;
    for (const char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

struct Band {
    double lowMHz, highMHz;
    const char* name;
};

// ADIF's band enumeration, the amateur bands a transceiver with a sound card reaches.
constexpr std::array<Band, 22> bands{{{0.1357, 0.1378, "2190m"}, {0.472, 0.479, "630m"}, {0.501, 0.504, "560m"},
                                      {1.8, 2.0, "160m"},        {3.5, 4.0, "80m"},       {5.06, 5.45, "60m"},
                                      {7.0, 7.3, "40m"},         {10.1, 10.15, "30m"},    {14.0, 14.35, "20m"},
                                      {18.068, 18.168, "17m"},   {21.0, 21.45, "15m"},    {24.890, 24.99, "12m"},
                                      {28.0, 29.7, "10m"},       {40.0, 45.0, "8m"},      {50.0, 54.0, "6m"},
                                      {70.0, 71.0, "4m"},        {144.0, 148.0, "2m"},    {222.0, 225.0, "1.25m"},
                                      {420.0, 450.0, "70cm"},    {902.0, 928.0, "33cm"},  {1240.0, 1300.0, "23cm"},
                                      {2300.0, 2450.0, "13cm"}}};

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string upperOf(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = upper(c);
    return out;
}

bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (upper(a[i]) != upper(b[i])) return false;
    return true;
}

}  // namespace

std::string bandOf(double frequencyHz) {
    // The table is in MHz: 14074000 Hz becomes 14.074 and falls in 14.0 to 14.35, giving "20m".
    // Both edges belong to the band, and no two ranges overlap, so the order of the table does not
    // affect the result.
    const double mhz = frequencyHz / 1e6;
    for (const Band& b : bands)
        if (mhz >= b.lowMHz && mhz <= b.highMHz) return b.name;
    return "";
}

std::string adifHeader(std::string_view programVersion, long long nowUtc) {
    // The text must not begin with '<', since scanAdif recognises a header by its first character.
    std::string out = "zep log, ADIF 3\n";
    field(out, "ADIF_VER", "3.1.4");
    field(out, "PROGRAMID", "zep");
    field(out, "PROGRAMVERSION", programVersion);
    field(out, "CREATED_TIMESTAMP", dateOf(nowUtc) + " " + timeOf(nowUtc));
    out += "<EOH>\n";
    return out;
}

std::string adifRecord(const LoggedContact& c) {
    std::string out;
    field(out, "CALL", c.call);
    field(out, "QSO_DATE", dateOf(c.timeOn));
    field(out, "TIME_ON", timeOf(c.timeOn));
    field(out, "QSO_DATE_OFF", dateOf(c.timeOff));
    field(out, "TIME_OFF", timeOf(c.timeOff));
    field(out, "MODE", "RTTY");
    field(out, "RST_SENT", c.rstSent);
    field(out, "RST_RCVD", c.rstReceived);
    field(out, "NAME", c.name);
    // Zero stands for no serial number, matching what scanAdif reports when STX is absent.
    if (c.nrSent > 0) field(out, "STX", std::to_string(c.nrSent));
    // SRX is a number; what the other station sent may be anything.
    field(out, allDigits(c.nrReceived) ? "SRX" : "SRX_STRING", c.nrReceived);
    field(out, "STATION_CALLSIGN", c.myCall);
    if (c.frequencyHz > 0) {
        char mhz[32];
        // Six decimals of a MHz keep single hertz: 7035001 Hz is written as 7.035001.
        std::snprintf(mhz, sizeof mhz, "%.6f", c.frequencyHz / 1e6);
        field(out, "FREQ", mhz);
        field(out, "BAND", bandOf(c.frequencyHz));
    }
    out += "<EOR>\n";
    return out;
}

AdifScan scanAdif(std::string_view text) {
    AdifScan scan;
    std::size_t at = 0;
    // A file that opens with anything but '<' has a header, ended by <EOH>.
    const bool header = !text.empty() && text[0] != '<';
    bool inHeader = header;
    AdifSeen record;
    bool recordHasFields = false;
    for (;;) {
        // Text between tags is skipped here, including the header's opening line and line breaks.
        at = text.find('<', at);
        if (at == std::string_view::npos) break;
        const std::size_t close = text.find('>', at);
        if (close == std::string_view::npos) {
            scan.error = "a tag without its '>'";
            return scan;
        }
        const std::string_view spec = text.substr(at + 1, close - at - 1);
        at = close + 1;
        if (sameName(spec, "EOH")) {
            if (!inHeader) {
                scan.error = "<EOH> where no header is";
                return scan;
            }
            inHeader = false;
            continue;
        }
        if (sameName(spec, "EOR")) {
            if (inHeader) {
                scan.error = "<EOR> in the header";
                return scan;
            }
            // A record is stored only at its EOR, so fields after the last one are left out
            // without an error. An EOR with no fields before it adds nothing.
            if (recordHasFields) scan.records.push_back(record);
            record = AdifSeen{};
            recordHasFields = false;
            continue;
        }
        const std::size_t colon = spec.find(':');
        if (colon == std::string_view::npos || colon == 0) {
            scan.error = "<" + std::string(spec) + "> is not a field";
            return scan;
        }
        const std::string_view name = spec.substr(0, colon);
        std::string_view length = spec.substr(colon + 1);
        // A field may carry a data type after its length: in "QSO_DATE:8:D" only the "8" is
        // parsed.
        if (const std::size_t type = length.find(':'); type != std::string_view::npos) length = length.substr(0, type);
        std::size_t size = 0;
        const auto [end, err] = std::from_chars(length.data(), length.data() + length.size(), size);
        // The whole length must be digits, so an empty one or "4x" fails. Comparing with the bytes
        // left, rather than adding size to at, cannot overflow on a huge length.
        if (err != std::errc{} || end != length.data() + length.size() || size > text.size() - at) {
            scan.error = "<" + std::string(spec) + "> has no length that fits";
            return scan;
        }
        const std::string_view data = text.substr(at, size);
        // Jumping over the data keeps a '<' inside a value from being taken for a tag, in header
        // fields too.
        at += size;
        if (inHeader) continue;
        recordHasFields = true;
        if (sameName(name, "CALL")) record.call = upperOf(data);
        else if (sameName(name, "BAND")) record.band = upperOf(data);
        else if (sameName(name, "STX")) {
            int nr = 0;
            const auto [e, bad] = std::from_chars(data.data(), data.data() + data.size(), nr);
            // Trailing characters or a value too large for int give 0: "12A" counts as no number,
            // not as 12.
            record.nrSent = bad == std::errc{} && e == data.data() + data.size() ? nr : 0;
        }
    }
    // Empty text has no header and yields no records and no error, while text without any tag ends
    // up here.
    if (inHeader) scan.error = "a header without <EOH>";
    return scan;
}
