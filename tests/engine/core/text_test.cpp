/*
 * Checks number texts, cultures, date-time arithmetic, date-time texts and the clock, mostly by
 * running tables of inputs against expected results. Formatting and parsing are tested in both
 * directions, so a change to one form usually needs its counterpart changed as well. Seconds and
 * calendar fields are treated as two forms of one value, with the C library's calendar as the
 * reference. The current culture and the environment variables belong to the whole process, so the
 * tests that change them put the old values back.
 */
#include "engine/core/text.h"

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

namespace glom {

// Readable failure messages (found by argument-dependent lookup).
static void PrintTo(const DateTime& t, std::ostream* os) { *os << formatIso(t); }

namespace {

// An unknown name is recorded as a failure and the invariant culture stands in, so a mistyped
// table entry fails its test instead of dereferencing null.
const Culture& culture(std::string_view name) {
    const Culture* c = findCulture(name);
    EXPECT_NE(c, nullptr) << name;
    return c ? *c : invariantCulture();
}

// Sets environment variables for one test and puts the old values back afterwards.
class EnvGuard {
public:
    // Each value is copied into a string, since the pointer from getenv may no longer hold after a
    // later setenv. An unset variable is kept as nullopt, apart from one set to an empty text.
    explicit EnvGuard(std::initializer_list<const char*> names) {
        for (const char* n : names) {
            const char* v = std::getenv(n);
            saved_.push_back({n, v ? std::optional<std::string>(v) : std::nullopt});
        }
    }
    // A variable that was unset before is removed again, not set to an empty text.
    ~EnvGuard() {
        for (auto& [n, v] : saved_) {
            if (v)
                setenv(n, v->c_str(), 1);
            else
                unsetenv(n);
        }
    }
    // Null removes the variable. Nothing is recorded here, so a name is put back only if a living
    // guard was built with it.
    static void set(const char* name, const char* value) {
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }

private:
    // Only the pointers to the names are kept, so the names must outlive the guard; string
    // literals do.
    std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

// ---------------------------------------------------------------------------------------------
// Number texts
// ---------------------------------------------------------------------------------------------

TEST(TextFormatFloat, ShortGeneralFormTable) {
    struct Case {
        double v;
        const char* culture;
        const char* expected;
    };
    // Seven significant digits are kept, trailing zeros are dropped, and the exponent form starts
    // at 1E+07 and for small values such as 1.5E-05. Rounding comes before the choice of form:
    // 9999999.5 has seven digits before the point, rounds up to 10000000 and so shows as 1E+07.
    // The culture changes the decimal separator only; the words for NaN and infinity stay the
    // same, and negative zero loses its sign.
    const Case cases[] = {
        {0.5, "invariant", "0.5"},
        {4, "invariant", "4"},
        {5.05, "invariant", "5.05"},
        {static_cast<double>(0.1f), "invariant", "0.1"},  // 0.100000001... shows 7 digits only
        {static_cast<double>(1.15f), "en-US", "1.15"},
        {1234567.8, "invariant", "1234568"},
        {9999999.5, "invariant", "1E+07"},  // rounding carries into the exponent form
        {1e7, "invariant", "1E+07"},
        {12345678, "invariant", "1.234568E+07"},
        {1.5e-5, "invariant", "1.5E-05"},
        {0.0001, "invariant", "0.0001"},
        {-2.25, "invariant", "-2.25"},
        {1e100, "invariant", "1E+100"},
        {0.5, "de-DE", "0,5"},
        {-1234.5, "fr-FR", "-1234,5"},
        {1.5e-5, "de-DE", "1,5E-05"},
        {0.5, "ja-JP", "0.5"},
        {0.0, "invariant", "0"},
        {-0.0, "invariant", "0"},
        {std::numeric_limits<double>::quiet_NaN(), "invariant", "NaN"},
        {std::numeric_limits<double>::infinity(), "invariant", "Infinity"},
        {-std::numeric_limits<double>::infinity(), "de-DE", "-Infinity"},
    };
    for (const Case& c : cases) EXPECT_EQ(formatFloat(c.v, culture(c.culture)), c.expected) << c.v << " in " << c.culture;
}

TEST(TextFormatFloat, DefaultsToTheCurrentCultureButPreciseFormIgnoresIt) {
    // This is a copy, not a reference, so it still holds the old culture after the switch. The
    // checks in between are EXPECT rather than ASSERT, so a failed one still reaches the line that
    // restores it.
    const Culture before = currentCulture();
    setCurrentCulture(culture("de-DE"));
    EXPECT_EQ(formatFloat(2.5), "2,5");
    // Nine significant digits show the float's own error: the float nearest to 0.1 is slightly
    // above it. The point stays a point although the current culture writes a comma.
    EXPECT_EQ(formatFloatPrecise(0.1f), "0.100000001");
    // 16777217 is 2^24 + 1, the first whole number a float cannot hold, so narrowing the argument
    // to float would print 16777216.
    EXPECT_EQ(formatFloatPrecise(16777217.0), "16777217");
    EXPECT_EQ(formatFloatPrecise(1e-10), "1e-10");
    setCurrentCulture(before);
    EXPECT_EQ(currentCulture().name, before.name);
}

TEST(TextFormatFloat, PreciseFormReadsBackToTheSameFloat) {
    // Includes the largest finite float, the smallest normal one and the smallest subnormal one,
    // where a digit too few would read back as a neighbour or fail to read as finite.
    for (float f : {0.1f, 1.15f, 3.4028235e38f, 1.17549435e-38f, 1e-45f, 123456.789f, -0.05f}) {
        const std::string s = formatFloatPrecise(f);
        EXPECT_EQ(std::strtof(s.c_str(), nullptr), f) << s;
    }
}

TEST(TextRoundTo3, TiesGoToEvenOnTheScaledDouble) {
    struct Case {
        double v;
        double expected;
    };
    const Case cases[] = {
        {0.0005, 0.0},                                          // 0.5 → 0
        {0.0015, 0.002},                                        // 1.5 → 2
        {0.0025, 0.002},                                        // 2.5 → 2
        {2.0025, 2.002},                                        // stored below 2.0025, but scales to exactly 2002.5 → 2002
        {1.2345, 1.234},                                        // likewise 1234.5 → 1234
        {0.1235, 0.124},                                        // 123.5 → 124
        {1.0005, 1.0},                                          // 1000.5 → 1000
        {123.4565, 123.456},                                    // 123456.5 → 123456
        {-0.0015, -0.002},   {0.0006, 0.001}, {0.1234, 0.123},  // scales to 123.39999999999999, not a tie
        {2.675, 2.675},      {7.0, 7.0},      {1e17, 1e17},     // beyond the scaling range: unchanged
    };
    // The comparison is exact, so the result must be the very double that the three-decimal
    // literal gives: 0.1235 scales to 123.5, goes to the even 124, and must come back as 0.124
    // itself.
    for (const Case& c : cases) EXPECT_EQ(roundTo3(c.v), c.expected) << c.v;

    // EXPECT_EQ takes 0.0 and -0.0 as equal, so the kept sign needs a check of its own.
    EXPECT_TRUE(std::signbit(roundTo3(-0.0005)));
    // NaN is unequal even to itself, so it cannot be compared with an expected value.
    EXPECT_TRUE(std::isnan(roundTo3(std::numeric_limits<double>::quiet_NaN())));
    EXPECT_EQ(roundTo3(std::numeric_limits<double>::infinity()), std::numeric_limits<double>::infinity());
}

TEST(TextFormatInt, PlainDecimal) {
    EXPECT_EQ(formatInt(0), "0");
    // The smallest 32-bit int, whose magnitude does not fit that type; making it positive in 32
    // bits before writing the digits would overflow.
    EXPECT_EQ(formatInt(-2147483648LL), "-2147483648");
    EXPECT_EQ(formatInt(1234567), "1234567");
}

// ---------------------------------------------------------------------------------------------
// Cultures
// ---------------------------------------------------------------------------------------------

TEST(TextCulture, LookupByName) {
    EXPECT_EQ(findCulture("")->name, "invariant");
    EXPECT_EQ(findCulture("invariant")->name, "invariant");
    // Case is ignored in the lookup, and the culture found carries its usual spelling.
    EXPECT_EQ(findCulture("de-de")->name, "de-DE");
    EXPECT_EQ(findCulture("xx-YY"), nullptr);
    // A bare language is no culture name here, although cultureFromLocale below accepts "de" and
    // picks de-DE.
    EXPECT_EQ(findCulture("de"), nullptr);
    for (const char* name : {"en-US", "en-GB", "de-DE", "fr-FR", "ja-JP"}) EXPECT_EQ(culture(name).name, name);
}

TEST(TextCulture, FromLocaleNameTable) {
    struct Case {
        const char* locale;
        const char* expected;
    };
    // The encoding after the point and the modifier after the @ do not count. A known language
    // with an unlisted region does not fall back to its main culture: de_AT gives the invariant
    // one, not de-DE.
    const Case cases[] = {
        {"de_DE.UTF-8", "de-DE"},     {"en_US.UTF-8", "en-US"}, {"en_GB", "en-GB"}, {"fr_FR@euro", "fr-FR"},
        {"ja_JP.eucJP", "ja-JP"},     {"de", "de-DE"},          {"en", "en-US"},    {"C", "invariant"},
        {"C.UTF-8", "invariant"},     {"POSIX", "invariant"},   {"", "invariant"},  {"xx_YY", "invariant"},
        {"pt_BR.UTF-8", "invariant"}, {"de_AT", "invariant"},
    };
    for (const Case& c : cases) EXPECT_EQ(cultureFromLocale(c.locale).name, c.expected) << c.locale;
}

TEST(TextCulture, EnvironmentPrecedence) {
    // Must be built before the first set and name each variable the loop changes, or the last
    // row's values would leak into later tests.
    EnvGuard guard{"LC_ALL", "LC_TIME", "LANG"};
    struct Case {
        const char* lcAll;
        const char* lcTime;
        const char* lang;
        const char* expected;
    };
    // The first variable with a non-empty value decides, even when it leads to the invariant
    // culture: "C" in LC_ALL ends the search although LC_TIME names French.
    const Case cases[] = {
        {"de_DE.UTF-8", "fr_FR.UTF-8", "en_US.UTF-8", "de-DE"},
        {nullptr, "fr_FR.UTF-8", "en_US.UTF-8", "fr-FR"},
        {"", "", "ja_JP.UTF-8", "ja-JP"},  // empty counts as unset
        {"C", "fr_FR.UTF-8", "en_US.UTF-8", "invariant"},
        {nullptr, nullptr, "en_GB.UTF-8", "en-GB"},
        {nullptr, nullptr, nullptr, "invariant"},
    };
    for (const Case& c : cases) {
        EnvGuard::set("LC_ALL", c.lcAll);
        EnvGuard::set("LC_TIME", c.lcTime);
        EnvGuard::set("LANG", c.lang);
        // Streaming a null char pointer is not allowed, so unset variables are shown as a dash.
        EXPECT_EQ(cultureFromEnvironment().name, c.expected)
            << (c.lcAll ? c.lcAll : "-") << " " << (c.lcTime ? c.lcTime : "-") << " " << (c.lang ? c.lang : "-");
    }
}

// ---------------------------------------------------------------------------------------------
// Date-time arithmetic
// ---------------------------------------------------------------------------------------------

TEST(TextDateTime, SecondsMatchTheCivilCalendar) {
    EXPECT_EQ(toSeconds({1970, 1, 1, 0, 0, 0}), 0);
    EXPECT_EQ(toSeconds({2024, 6, 30, 14, 5, 9}), 1719756309);
    // Times before 1970 need division that rounds down: -1 second is day -1 at second 86399, while
    // C++ division would give day 0 and a negative time.
    EXPECT_EQ(fromSeconds(-1), (DateTime{1969, 12, 31, 23, 59, 59}));

    // timegm/gmtime_r serve as the reference calendar (UTC has no daylight jumps).
    for (long long s = -62135596800LL; s < 253402300800LL; s += 86400LL * 997 + 3671) {
        // The loop runs from the start of year 1 to the end of year 9999. Its step of 997 days
        // plus 3671 seconds shifts the time of day as well as the date, so the samples do not all
        // fall on midnight.
        std::time_t t = static_cast<std::time_t>(s);
        std::tm tm{};
        gmtime_r(&t, &tm);
        // The C library counts years from 1900 and months from 0, while DateTime holds the
        // calendar's own numbers.
        const DateTime expected{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
        // ASSERT stops at the first mismatch, since a wrong calendar rule would otherwise fail for
        // thousands of samples.
        ASSERT_EQ(fromSeconds(s), expected) << s;
        ASSERT_EQ(toSeconds(expected), s);
    }
}

TEST(TextDateTime, AddAndCompareAcrossBoundaries) {
    EXPECT_EQ(addSeconds({2024, 2, 28, 23, 30, 0}, 3600), (DateTime{2024, 2, 29, 0, 30, 0}));
    EXPECT_EQ(addSeconds({2023, 2, 28, 23, 30, 0}, 3600), (DateTime{2023, 3, 1, 0, 30, 0}));
    // 720 minutes are 12 hours, so 18:00 on the last day of the year becomes 06:00 in the next:
    // day, month and year all carry.
    EXPECT_EQ(addSeconds({2024, 12, 31, 18, 0, 0}, 720 * 60), (DateTime{2025, 1, 1, 6, 0, 0}));
    EXPECT_EQ(addSeconds({2024, 3, 1, 0, 0, 0}, -1), (DateTime{2024, 2, 29, 23, 59, 59}));

    EXPECT_LT((DateTime{2024, 6, 30, 14, 5, 9}), (DateTime{2024, 6, 30, 14, 5, 10}));
    // The earlier time has the larger day, hour, minute and second, so the order holds only if the
    // larger units are compared first.
    EXPECT_LT((DateTime{2024, 6, 30, 23, 59, 59}), (DateTime{2024, 7, 1, 0, 0, 0}));
    EXPECT_LT((DateTime{2023, 12, 31, 23, 59, 59}), (DateTime{2024, 1, 1, 0, 0, 0}));
    // Equal times are not less than each other, as a strict order needs.
    EXPECT_FALSE((DateTime{2024, 6, 30, 14, 5, 9}) < (DateTime{2024, 6, 30, 14, 5, 9}));

    EXPECT_FALSE(isValid({2023, 2, 29, 0, 0, 0}));
    // 2000 is a leap year because 400 divides it; 1900 is not, since 100 divides it and 400 does
    // not.
    EXPECT_TRUE(isValid({2000, 2, 29, 0, 0, 0}));
    EXPECT_FALSE(isValid({1900, 2, 29, 0, 0, 0}));
}

// ---------------------------------------------------------------------------------------------
// Date-time texts
// ---------------------------------------------------------------------------------------------

TEST(TextDateTime, GeneralFormPerCulture) {
    const DateTime afternoon{2024, 6, 30, 14, 5, 9};
    // Small fields show which cultures pad with zeros, and the hour 0 has to become 12 AM on a
    // 12-hour clock.
    const DateTime morning{2024, 1, 2, 0, 7, 3};
    const DateTime noon{2024, 11, 12, 12, 0, 0};
    struct Case {
        const char* culture;
        DateTime t;
        const char* expected;
    };
    const Case cases[] = {
        {"invariant", afternoon, "06/30/2024 14:05:09"}, {"invariant", morning, "01/02/2024 00:07:03"},
        {"en-US", afternoon, "6/30/2024 2:05:09 PM"},    {"en-US", morning, "1/2/2024 12:07:03 AM"},
        {"en-US", noon, "11/12/2024 12:00:00 PM"},       {"en-GB", afternoon, "30/06/2024 14:05:09"},
        {"de-DE", afternoon, "30.06.2024 14:05:09"},     {"de-DE", morning, "02.01.2024 00:07:03"},
        {"fr-FR", afternoon, "30/06/2024 14:05:09"},     {"ja-JP", afternoon, "2024/06/30 14:05:09"},
        {"ja-JP", morning, "2024/01/02 0:07:03"},
    };
    for (const Case& c : cases) {
        const Culture& cu = culture(c.culture);
        EXPECT_EQ(formatDateTime(c.t, cu), c.expected) << c.culture;
        // Parses the expected text rather than the formatted one, so an error shared by writer and
        // reader cannot hide.
        EXPECT_EQ(parseDateTime(c.expected, cu), c.t) << c.culture << " " << c.expected;
    }
}

TEST(TextDateTime, EveryCultureReadsBackWhatItWrites) {
    // Midnight, 11:59:59 and 12:30 lie around the turns of the 12-hour clock, and the last two
    // samples are the first and last second of the years 1 to 9999.
    const DateTime samples[] = {
        {2024, 6, 30, 14, 5, 9},  {2024, 2, 29, 0, 0, 0}, {2024, 12, 31, 23, 59, 59}, {2024, 7, 4, 12, 30, 1},
        {2025, 1, 1, 11, 59, 59}, {1, 1, 1, 0, 0, 0},     {9999, 12, 31, 23, 59, 59},
    };
    // Goes through the whole culture list, so a culture added there is covered without a change
    // here.
    for (const Culture& cu : cultures())
        for (const DateTime& t : samples) {
            const std::string text = formatDateTime(t, cu);
            EXPECT_EQ(parseDateTime(text, cu), t) << cu.name << " " << text;
        }
}

TEST(TextDateTime, BadTextsDoNotParse) {
    struct Case {
        const char* culture;
        const char* text;
    };
    // Fields out of range are refused rather than carried over, so February 30 does not become
    // March 1. With a designator the hour must lie in 1 to 12, which rules out both 13 PM and 0
    // AM.
    const Case cases[] = {
        {"invariant", "13/01/2024 10:00:00"},  // month 13
        {"invariant", "02/30/2024 10:00:00"},  // no Feb 30
        {"invariant", "02/29/2023 10:00:00"},  // not a leap year
        {"invariant", "06/30/2024 24:00:00"},
        {"invariant", "06/30/2024 10:60:00"},
        {"invariant", "06/30/2024 10:00:60"},
        {"invariant", "06/30/2024 10:00"},       // no seconds
        {"invariant", "06/30/2024 10:00:00 x"},  // trailing text
        {"invariant", "06/30/24 10:00:00"},      // two-digit year
        {"invariant", "006/30/2024 10:00:00"},
        {"invariant", ""},
        {"invariant", "yesterday"},
        {"en-US", "6/30/2024 2:05:09"},  // designator missing
        {"en-US", "6/30/2024 13:05:09 PM"},
        {"en-US", "6/30/2024 0:05:09 AM"},
        {"en-US", "6/30/2024 2:05:09 XM"},
        {"de-DE", "6/30/2024 2:05:09 PM"},  // text written under another culture
        {"en-GB", "6/30/2024 2:05:09 PM"},
        {"de-DE", "30/06/2024 14:05:09"},
        {"ja-JP", "30.06.2024 14:05:09"},
        {"fr-FR", "2024/06/30 14:05:09"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseDateTime(c.text, culture(c.culture)), std::nullopt) << c.culture << " \"" << c.text << "\"";
}

TEST(TextDateTime, LenientWhereTheCultureIsLenient) {
    // One-digit fields and surrounding blanks, as a hand-edited store value might have.
    EXPECT_EQ(parseDateTime(" 6/3/2024 2:05:09 pm ", culture("en-US")), (DateTime{2024, 6, 3, 14, 5, 9}));
    // The German form writes 03.06.2024 but also reads the day and month without their zeros,
    // still day first.
    EXPECT_EQ(parseDateTime("3.6.2024 9:05:09", culture("de-DE")), (DateTime{2024, 6, 3, 9, 5, 9}));
}

TEST(TextDateTime, IsoForm) {
    EXPECT_EQ(formatIso({2024, 6, 3, 4, 5, 6}), "2024-06-03T04:05:06");
    EXPECT_EQ(parseIso("2024-06-30T14:05:09"), (DateTime{2024, 6, 30, 14, 5, 9}));
    // Unlike the culture forms, this one takes no short fields. The last text is as long as a
    // correct one, so checking the length alone would let it through.
    for (const char* bad : {"2024-06-30 14:05:09", "2024-6-30T14:05:09", "2024-02-30T00:00:00", "2024-06-30T14:05",
                            "2024-06-30T14:05:09Z", "2024-06-30T14:5:009"})
        EXPECT_EQ(parseIso(bad), std::nullopt) << bad;
}

// ---------------------------------------------------------------------------------------------
// Clock
// ---------------------------------------------------------------------------------------------

TEST(TextClock, FixedClockMovesOnlyByAdvance) {
    Clock c;
    c.set({2024, 6, 30, 23, 59, 0});
    EXPECT_TRUE(c.fixed());
    EXPECT_EQ(c.now(), (DateTime{2024, 6, 30, 23, 59, 0}));
    // The clock stands at 23:59:59.5 now, but now() gives whole seconds and drops the half.
    c.advance(59.5);
    EXPECT_EQ(c.now(), (DateTime{2024, 6, 30, 23, 59, 59}));
    c.advance(0.5);  // fractions accumulate
    EXPECT_EQ(c.now(), (DateTime{2024, 7, 1, 0, 0, 0}));
    c.advance(-3600);
    EXPECT_EQ(c.now(), (DateTime{2024, 6, 30, 23, 0, 0}));
}

TEST(TextClock, SystemClockFollowsLocalTimeWithOffset) {
    Clock c;
    // The reference reading: the extra seconds are added to the system time before it is converted
    // to local fields.
    auto local = [](long long extra) {
        std::time_t t = std::time(nullptr) + static_cast<std::time_t>(extra);
        std::tm tm{};
        localtime_r(&t, &tm);
        return toSeconds({tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec});
    };
    EXPECT_FALSE(c.fixed());
    // The clock and the reference are read one after the other, so a second may tick over in
    // between; one second of difference is allowed.
    EXPECT_LE(std::llabs(toSeconds(c.now()) - local(0)), 1);
    c.advance(6 * 3600);
    EXPECT_LE(std::llabs(toSeconds(c.now()) - local(6 * 3600)), 1);
    c.set({2000, 1, 1, 0, 0, 0});
    // Has to drop both the time set above and the earlier six-hour advance, since the next check
    // expects plain local time.
    c.useSystem();
    EXPECT_LE(std::llabs(toSeconds(c.now()) - local(0)), 1);
}

}  // namespace
}  // namespace glom
