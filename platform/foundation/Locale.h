#pragma once

// The user's locale, read from the process locale environment the way the C library reads it:
// LC_ALL, then the category variable (LC_NUMERIC for numbers, LC_MESSAGES for the language),
// then LANG. "de_DE.UTF-8" gives language "de", country "DE", decimal separator ","; "en_US"
// gives "." and customary units; "C" and "POSIX" give "." and metric units, language "en".
//
// The separator and the unit system come from a small table of our own rather than from the C
// library, so the answer does not depend on which locales happen to be installed.
// The environment is read once, on the first question, as a phone reads its locale at launch;
// resetCurrent() reads it again on the next. Tests pin the locale with setCurrent() and restore
// it with resetCurrent().

#include <string>
#include <string_view>
#include <vector>

namespace platform {

class Locale {
public:
    // From an identifier such as "de_DE", "en_US.UTF-8", "fr_CA@euro", "C".
    explicit Locale(std::string_view identifier);

    static Locale current();
    // What current() would say, without a lock: every formatted number asks. A separator of a
    // pinned locale's own (neither "," nor ".") stays valid until the next call on the thread.
    static std::string_view currentDecimalSeparator();
    static bool currentUsesMetricSystem();
    static void setCurrent(const Locale& locale);
    static void resetCurrent();

    // The user's languages in order of preference: the pinned locale's language when one is
    // set, else LANGUAGE (colon-separated), else the current locale's language.
    static std::vector<std::string> preferredLanguages();

    // The ISO 4217 code of the country's currency ("EUR" for "de_DE"); empty when the locale
    // names no country or one missing from our table.
    std::string currencyCode() const;

    std::string identifier;   // "de_DE"
    std::string languageCode; // "de"
    std::string countryCode;  // "DE", empty when the identifier names none
    std::string decimalSeparator;
    bool usesMetricSystem = true;

private:
    Locale() = default;
    static Locale fromEnvironment();
    // The locale in force, read while the caller holds the locale lock.
    static const Locale& currentLocked();
    static unsigned currentFacts();
};

} // namespace platform
