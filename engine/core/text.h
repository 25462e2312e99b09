#pragma once
// Number texts, cultures, local date-times and the process clock.
//
// The game shows floats in the short general form of the device culture and stores investment due
// times as the culture's general date-and-long-time text; both must be reproduced exactly, so the
// rules live here in one place instead of in each component.
#include <compare>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace glom {

// ---------------------------------------------------------------------------------------------
// Cultures
// ---------------------------------------------------------------------------------------------

struct Culture {
    std::string name;    // "invariant", "en-US", "de-DE", ...
    char decimal = '.';  // decimal separator of number texts
    // General date and long time: short date pattern, a blank, long time pattern. Tokens:
    // yyyy (4-digit year), MM/M month, dd/d day, HH/H 24-hour, hh/h 12-hour, mm minute,
    // ss second, tt AM/PM designator; anything else is a literal character.
    std::string dateTimePattern;
    std::string am;  // designators for "tt" (empty when the pattern has none)
    std::string pm;
};

// Every known culture, invariant first.
const std::vector<Culture>& cultures();
const Culture& invariantCulture();
// Looks a culture up by its name ("de-DE"; "" and "invariant" name the invariant culture).
// Returns nullptr for a name that is not known.
const Culture* findCulture(std::string_view name);
// Maps a POSIX locale name ("de_DE.UTF-8", "fr_FR@euro", "ja") to a culture. "C", "POSIX", empty
// and unknown names give the invariant culture; a bare language gives its main region.
const Culture& cultureFromLocale(std::string_view locale);
// The culture of the process environment: the first non-empty of LC_ALL, LC_TIME, LANG.
const Culture& cultureFromEnvironment();
// The culture number and date texts use by default; starts as cultureFromEnvironment().
const Culture& currentCulture();
void setCurrentCulture(const Culture& culture);

// ---------------------------------------------------------------------------------------------
// Number texts
// ---------------------------------------------------------------------------------------------

// Plain decimal, no group separators.
std::string formatInt(long long v);
// Short general form: at most 7 significant digits, no trailing zeros, the culture's decimal
// separator; exponent form exactly where printf's %.7g uses it, written "1E+07" / "1.5E-05".
// NaN, "Infinity", "-Infinity"; negative zero prints as "0".
std::string formatFloat(double v, const Culture& culture = currentCulture());
// Up to 9 significant digits ("%.9g"), always '.': enough to print any float so that it reads
// back to the same value, independent of the culture (console field values).
std::string formatFloatPrecise(double v);
// Rounds to 3 decimal places: v * 1000 in double precision, rounded to the nearest integer with
// ties to even, divided by 1000. The tie is decided on the scaled double, not on the decimal text:
// 0.0005 and 0.0025 scale to exact ties (→ 0 and 0.002), 2.0025 is stored just below its text
// yet scales to exactly 2002.5 (→ 2.002). |v| >= 1e16, NaN and infinities come back unchanged.
double roundTo3(double v);

// ---------------------------------------------------------------------------------------------
// Local date-time (the device's wall clock; no time zones)
// ---------------------------------------------------------------------------------------------

struct DateTime {
    int year = 1970;
    int month = 1;  // 1..12
    int day = 1;    // 1..days in month
    int hour = 0;   // 0..23
    int minute = 0;
    int second = 0;

    // Field order makes the member-wise comparison chronological for valid values.
    auto operator<=>(const DateTime&) const = default;
};

bool isLeapYear(int year);
int daysInMonth(int year, int month);
// Year 1..9999 and every field within its range.
bool isValid(const DateTime& t);
// Seconds since 1970-01-01 00:00:00 of the same wall clock (negative before it).
long long toSeconds(const DateTime& t);
DateTime fromSeconds(long long seconds);
DateTime addSeconds(const DateTime& t, long long seconds);

// The culture's general date and long time text, e.g. en-US "6/30/2024 2:05:09 PM".
std::string formatDateTime(const DateTime& t, const Culture& culture = currentCulture());
// Reads a text written by formatDateTime in the same culture. One- or two-digit fields are both
// accepted where the pattern has M, d, H, h; surrounding blanks are ignored. nullopt when the text
// does not follow the pattern or names an impossible date or time.
std::optional<DateTime> parseDateTime(std::string_view text, const Culture& culture = currentCulture());

// The console's form "YYYY-MM-DDTHH:MM:SS".
std::string formatIso(const DateTime& t);
std::optional<DateTime> parseIso(std::string_view text);

// ---------------------------------------------------------------------------------------------
// Clock
// ---------------------------------------------------------------------------------------------

// The local date-time the game reads. Normally the system's wall clock; tests and the console fix
// it with set() and move it with advance(), so timed features can be checked without waiting.
class Clock {
public:
    DateTime now() const;
    // Fixes the clock: from now on it moves only through advance().
    void set(const DateTime& t);
    // Moves the clock forward (or back, when negative). On the system clock this adds an offset
    // to the real time, which keeps running.
    void advance(double seconds);
    // Back to the real wall clock, without offset.
    void useSystem();
    bool fixed() const { return fixed_; }

private:
    bool fixed_ = false;
    double fixedSeconds_ = 0;  // wall-clock seconds since 1970 when fixed
    double offset_ = 0;        // added to the system time when not fixed
};

// The process clock.
Clock& clock();

// A name as one console word: as it is, or in double quotes with JSON escapes when it has blanks
// or quotes (or is empty), so that printed paths can be pasted back into a command.
std::string consoleWord(std::string_view name);

}  // namespace glom
