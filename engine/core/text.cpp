/*
 * Formats and reads number and date-time texts by culture, does calendar arithmetic, keeps the
 * process clock and quotes names for the console. Cultures come from one constant table, while the
 * current one is a separate copy, filled from the environment on first use unless it was set
 * before. Formatting and parsing walk the same culture pattern letter run by letter run, so a new
 * token must be handled in both. Date arithmetic goes through seconds since 1970 without a time
 * zone; only the unfixed clock uses the platform's local time conversion.
 */
#include "engine/core/text.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace glom {

// ---------------------------------------------------------------------------------------------
// Cultures
// ---------------------------------------------------------------------------------------------

namespace {

// Handles ASCII letters only, so the result does not depend on the C locale as std::tolower does.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

// The bare-language fallbacks: the region a device most likely means by "de" alone.
struct LanguageDefault {
    std::string_view language;
    std::string_view culture;
};
constexpr LanguageDefault kLanguageDefaults[] = {{"en", "en-US"}, {"de", "de-DE"}, {"fr", "fr-FR"}, {"ja", "ja-JP"}};

// A function-local static is built on first call, so the culture can be used from static
// initialisers in other files. Empty means that none has been chosen yet.
std::optional<Culture>& overriddenCulture() {
    static std::optional<Culture> current;
    return current;
}

}  // namespace

const std::vector<Culture>& cultures() {
    // The invariant culture must stay first, because invariantCulture() returns the front. The
    // table never changes after it is built, so pointers and references into it stay valid.
    static const std::vector<Culture> all = {
        {"invariant", '.', "MM/dd/yyyy HH:mm:ss", "", ""}, {"en-US", '.', "M/d/yyyy h:mm:ss tt", "AM", "PM"},
        {"en-GB", '.', "dd/MM/yyyy HH:mm:ss", "", ""},     {"de-DE", ',', "dd.MM.yyyy HH:mm:ss", "", ""},
        {"fr-FR", ',', "dd/MM/yyyy HH:mm:ss", "", ""},     {"ja-JP", '.', "yyyy/MM/dd H:mm:ss", "", ""},
    };
    return all;
}

const Culture& invariantCulture() { return cultures().front(); }

const Culture* findCulture(std::string_view name) {
    if (name.empty()) return &invariantCulture();
    for (const Culture& c : cultures())
        if (equalsNoCase(c.name, name)) return &c;
    return nullptr;
}

const Culture& cultureFromLocale(std::string_view locale) {
    // "de_DE.UTF-8@euro": the codeset and modifier say nothing about number or date texts.
    locale = locale.substr(0, std::min(locale.find('.'), locale.find('@')));
    if (locale.empty() || locale == "C" || locale == "POSIX") return invariantCulture();

    std::size_t sep = locale.find_first_of("_-");
    if (sep == std::string_view::npos) {
        // A bare language is matched without regard to case, so both "de" and "DE" give de-DE.
        for (const LanguageDefault& d : kLanguageDefaults)
            if (equalsNoCase(d.language, locale)) return *findCulture(d.culture);
        return invariantCulture();
    }
    // Table names use a hyphen, so "de_DE" becomes "de-DE" before the lookup. A known language
    // with an unlisted region, such as "de_AT", gets the invariant culture and not the language's
    // default.
    std::string name(locale);
    name[sep] = '-';
    const Culture* c = findCulture(name);
    return c ? *c : invariantCulture();
}

const Culture& cultureFromEnvironment() {
    for (const char* var : {"LC_ALL", "LC_TIME", "LANG"}) {
        const char* value = std::getenv(var);
        // POSIX treats a variable set to the empty string as unset.
        if (value && *value) return cultureFromLocale(value);
    }
    return invariantCulture();
}

// Reads the environment once and keeps the result, so later changes to the variables have no
// effect. The reference points at the shared copy, so a caller holding it sees the culture change
// after setCurrentCulture().
const Culture& currentCulture() {
    std::optional<Culture>& c = overriddenCulture();
    if (!c) c = cultureFromEnvironment();
    return *c;
}

void setCurrentCulture(const Culture& culture) { overriddenCulture() = culture; }

// ---------------------------------------------------------------------------------------------
// Number texts
// ---------------------------------------------------------------------------------------------

std::string formatInt(long long v) { return std::to_string(v); }

std::string formatFloat(double v, const Culture& culture) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
    if (v == 0) return "0";  // also -0: the general form has no signed zero

    // Seven digits hide the noise of a float widened to double: 0.1f prints as "0.1". 12345678
    // gives "1.234568e+07", and the loop below turns its 'e' into 'E' and its point into the
    // culture's separator.
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.7g", v);
    std::string out(buf);
    for (char& c : out) {
        if (c == '.')
            c = culture.decimal;
        else if (c == 'e')
            c = 'E';
    }
    return out;
}

std::string formatFloatPrecise(double v) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.9g", v);
    return buf;
}

double roundTo3(double v) {
    // Doubles this large are already whole, so there is nothing to round, and scaling the largest
    // ones would overflow to infinity.
    if (!std::isfinite(v) || std::fabs(v) >= 1e16) return v;
    double scaled = v * 1000.0;
    double r = std::floor(scaled);
    // Exact: scaled and its floor are within 1 of each other (or scaled is already whole).
    double frac = scaled - r;
    // Since r is the floor, adding 1 rounds up for negative values too. A scaled -2.5 floors to
    // -3, which is odd, and goes up to -2; a scaled -1.5 floors to -2, which is even, and stays.
    if (frac > 0.5 || (frac == 0.5 && std::fmod(r, 2.0) != 0)) r += 1;
    // Keeps the sign when a small negative value rounds to zero, so -0.0004 gives -0.0.
    return std::copysign(r / 1000.0, v);
}

// ---------------------------------------------------------------------------------------------
// Date-time arithmetic (days from civil and back, proleptic Gregorian)
// ---------------------------------------------------------------------------------------------

namespace {

constexpr long long kSecondsPerDay = 86400;

// Counts days from 1970-01-01, negative before it. Years are taken to start in March, which puts
// the leap day at the very end. For 1970-01-01 the shifted year is 1969, era 4, yoe 369, doy 306
// and doe 135080, so 4 * 146097 + 135080 - 719468 gives 0.
long long daysFromCivil(long long y, int m, int d) {
    y -= m <= 2;
    // Division truncates toward zero, so negative years are shifted first to get the floor: -1
    // becomes -400 / 400 = -1, which keeps yoe within 0..399.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const long long yoe = y - era * 400;
    // Days since 1 March. Counting March as month 0, the formula yields the uneven month starts
    // without a table: 0 for March, 31 for April, 61 for May.
    const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// The inverse of daysFromCivil; it sets only year, month and day of t. Day 0 becomes 719468, then
// era 4, doe 135080, yoe 369, doy 306 and mp 10, which is 1 January 1970.
void civilFromDays(long long z, DateTime& t) {
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long doe = z - era * 146097;
    // Takes out the leap days before dividing by 365; without this the last days of a long span
    // would spill into the next year.
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    t.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    t.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // January and February close the March-based year, so their civil year is one higher.
    t.year = static_cast<int>(yoe + era * 400 + (t.month <= 2));
}

// Rounds toward negative infinity, where plain division would round toward zero. Second -1 thus
// falls on day -1 with 86399 seconds left, which is 1969-12-31 23:59:59.
long long floorDiv(long long a, long long b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

}  // namespace

bool isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int daysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Keeps the index below inside the table; with 0 days, no day of such a month can be valid.
    if (month < 1 || month > 12) return 0;
    return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

bool isValid(const DateTime& t) {
    return t.year >= 1 && t.year <= 9999 && t.month >= 1 && t.month <= 12 && t.day >= 1 &&
           t.day <= daysInMonth(t.year, t.month) && t.hour >= 0 && t.hour <= 23 && t.minute >= 0 && t.minute <= 59 &&
           t.second >= 0 && t.second <= 59;
}

long long toSeconds(const DateTime& t) {
    return daysFromCivil(t.year, t.month, t.day) * kSecondsPerDay + t.hour * 3600LL + t.minute * 60LL + t.second;
}

DateTime fromSeconds(long long seconds) {
    DateTime t;
    const long long days = floorDiv(seconds, kSecondsPerDay);
    const long long rest = seconds - days * kSecondsPerDay;
    civilFromDays(days, t);
    t.hour = static_cast<int>(rest / 3600);
    t.minute = static_cast<int>(rest / 60 % 60);
    t.second = static_cast<int>(rest % 60);
    return t;
}

DateTime addSeconds(const DateTime& t, long long seconds) { return fromSeconds(toSeconds(t) + seconds); }

// ---------------------------------------------------------------------------------------------
// Date-time texts
// ---------------------------------------------------------------------------------------------

namespace {

bool isPatternLetter(char c) {
    return c == 'y' || c == 'M' || c == 'd' || c == 'H' || c == 'h' || c == 'm' || c == 's' || c == 't';
}

// Length of the run of equal letters starting at pattern[i].
std::size_t runLength(std::string_view pattern, std::size_t i) {
    std::size_t n = 1;
    while (i + n < pattern.size() && pattern[i + n] == pattern[i]) ++n;
    return n;
}

// The width is a minimum with leading zeros: 3 prints as "3" for "d" and "03" for "dd", while 12
// prints whole in both.
void appendNumber(std::string& out, int value, std::size_t width) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%0*d", static_cast<int>(width), value);
    out += buf;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads minDigits..maxDigits decimal digits at text[pos].
bool readNumber(std::string_view text, std::size_t& pos, std::size_t minDigits, std::size_t maxDigits, int& value) {
    std::size_t n = 0;
    value = 0;
    while (n < maxDigits && pos + n < text.size() && isDigit(text[pos + n])) {
        value = value * 10 + (text[pos + n] - '0');
        ++n;
    }
    // On failure pos stays where it was, but value has already been overwritten.
    if (n < minDigits) return false;
    // A longer digit run than the field allows is a different number, not this field.
    if (pos + n < text.size() && isDigit(text[pos + n])) return false;
    pos += n;
    return true;
}

// An empty word never matches, so a culture without designators cannot accept one. pos must not
// exceed text.size(), or the subtraction would wrap around.
bool startsWithNoCase(std::string_view text, std::size_t pos, std::string_view word) {
    return !word.empty() && text.size() - pos >= word.size() && equalsNoCase(text.substr(pos, word.size()), word);
}

std::string_view trimBlanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

}  // namespace

std::string formatDateTime(const DateTime& t, const Culture& culture) {
    const std::string_view p = culture.dateTimePattern;
    // Midnight and noon both show as 12: hour 0 gives 12, 13 gives 1.
    const int hour12 = t.hour % 12 == 0 ? 12 : t.hour % 12;
    std::string out;
    for (std::size_t i = 0; i < p.size();) {
        if (!isPatternLetter(p[i])) {
            out += p[i++];
            continue;
        }
        const std::size_t n = runLength(p, i);
        switch (p[i]) {
            case 'y':
                appendNumber(out, t.year, n);
                break;
            case 'M':
                appendNumber(out, t.month, n);
                break;
            case 'd':
                appendNumber(out, t.day, n);
                break;
            case 'H':
                appendNumber(out, t.hour, n);
                break;
            case 'h':
                appendNumber(out, hour12, n);
                break;
            case 'm':
                appendNumber(out, t.minute, n);
                break;
            case 's':
                appendNumber(out, t.second, n);
                break;
            case 't':
                out += t.hour < 12 ? culture.am : culture.pm;
                break;
        }
        i += n;
    }
    return out;
}

// Walks the pattern and the text side by side, with pos marking how much text has been used.
// Literals must match exactly, each letter run reads one field, and range checks wait until the
// whole text has been read.
std::optional<DateTime> parseDateTime(std::string_view text, const Culture& culture) {
    text = trimBlanks(text);
    const std::string_view p = culture.dateTimePattern;
    DateTime t;
    int hour12 = -1;
    int pm = -1;  // -1: the text gave no designator
    std::size_t pos = 0;
    for (std::size_t i = 0; i < p.size();) {
        if (!isPatternLetter(p[i])) {
            if (pos >= text.size() || text[pos] != p[i]) return std::nullopt;
            ++pos;
            ++i;
            continue;
        }
        // Here the run length only moves the pattern on. The digit counts depend on the letter, so
        // "06/03/2024" and "6/3/2024" both fit "M/d/yyyy".
        const std::size_t n = runLength(p, i);
        bool ok = true;
        switch (p[i]) {
            case 'y':
                ok = readNumber(text, pos, 4, 4, t.year);
                break;
            case 'M':
                ok = readNumber(text, pos, 1, 2, t.month);
                break;
            case 'd':
                ok = readNumber(text, pos, 1, 2, t.day);
                break;
            case 'H':
                ok = readNumber(text, pos, 1, 2, t.hour);
                break;
            case 'h':
                ok = readNumber(text, pos, 1, 2, hour12);
                break;
            case 'm':
                ok = readNumber(text, pos, 1, 2, t.minute);
                break;
            case 's':
                ok = readNumber(text, pos, 1, 2, t.second);
                break;
            case 't':
                if (startsWithNoCase(text, pos, culture.am)) {
                    pm = 0;
                    pos += culture.am.size();
                } else if (startsWithNoCase(text, pos, culture.pm)) {
                    pm = 1;
                    pos += culture.pm.size();
                } else {
                    ok = false;
                }
                break;
        }
        if (!ok) return std::nullopt;
        i += n;
    }
    // Text left over after the pattern is a mismatch, even if all fields were read.
    if (pos != text.size()) return std::nullopt;
    if (hour12 >= 0) {
        if (hour12 < 1 || hour12 > 12 || pm < 0) return std::nullopt;
        // The remainder maps 12 to 0 before the afternoon half is added: 12 AM gives 0, 12 PM
        // gives 12 and 2 PM gives 14.
        t.hour = hour12 % 12 + (pm ? 12 : 0);
    }
    // Catches well-formed but impossible values, such as 30 February or hour 25, which the digit
    // reader lets through.
    if (!isValid(t)) return std::nullopt;
    return t;
}

std::string formatIso(const DateTime& t) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
    return buf;
}

std::optional<DateTime> parseIso(std::string_view text) {
    // The capital T is not a pattern letter, so it is matched as a literal.
    static const Culture iso{"iso", '.', "yyyy-MM-ddTHH:mm:ss", "", ""};
    // The ISO form has fixed widths; the pattern reader alone would accept "2024-6-3T1:2:3".
    if (text.size() != 19) return std::nullopt;
    return parseDateTime(text, iso);
}

// ---------------------------------------------------------------------------------------------
// Clock
// ---------------------------------------------------------------------------------------------

namespace {

double systemSeconds() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

DateTime localFromEpoch(double epochSeconds) {
    // Rounds down so that a fractional time before 1970 lands in the second it belongs to; a plain
    // cast would move it one later.
    const std::time_t whole = static_cast<std::time_t>(std::floor(epochSeconds));
    std::tm tm{};
    localtime_r(&whole, &tm);
    // std::tm counts years from 1900 and months from 0. It may also report second 60 for a leap
    // second, which isValid() would refuse, so that is held at 59.
    return DateTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, std::min(tm.tm_sec, 59)};
}

}  // namespace

DateTime Clock::now() const {
    // The fixed value already counts wall-clock seconds, so it must not pass through the time zone
    // conversion used for system time.
    if (fixed_) return fromSeconds(static_cast<long long>(std::floor(fixedSeconds_)));
    return localFromEpoch(systemSeconds() + offset_);
}

void Clock::set(const DateTime& t) {
    fixed_ = true;
    fixedSeconds_ = static_cast<double>(toSeconds(t));
}

// Fractions are kept and dropped only when now() reads the time, so four steps of 0.25 on a fixed
// clock add up to one second.
void Clock::advance(double seconds) {
    if (fixed_)
        fixedSeconds_ += seconds;
    else
        offset_ += seconds;
}

void Clock::useSystem() {
    fixed_ = false;
    // set() leaves an earlier offset in place, so it is cleared here, or it would come back with
    // the system time.
    offset_ = 0;
}

Clock& clock() {
    static Clock instance;
    return instance;
}

// Blanks, control characters, a leading quote or an empty name force the quoted form; other names
// are returned unchanged.
std::string consoleWord(std::string_view name) {
    bool plain = !name.empty() && name.front() != '"';
    for (char c : name)
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || static_cast<unsigned char>(c) < 0x20) plain = false;
    if (plain) return std::string(name);
    std::string out = "\"";
    for (char c : name) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                // The cast matters where char is signed: bytes of UTF-8 sequences would be
                // negative and be taken for control characters.
                if (static_cast<unsigned char>(c) < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(static_cast<unsigned char>(c)));
                    out += buf;
                } else {
                    out += c;
                }
        }
    }
    return out + "\"";
}

}  // namespace glom
