/*
 * Checks what a Locale derives from its identifier, and how the current locale is chosen from the
 * environment or pinned by a caller. The environment tests share a fixture that clears the locale
 * variables, changes them through set() and puts them back afterwards. The environment is read
 * once and then kept, so a change shows only after Locale::resetCurrent(), which also drops a
 * pinned locale. The last tests hold the quick look-ups to the same answers, also while another
 * thread changes the locale.
 */
#include "platform/foundation/Locale.h"

#include "platform/foundation/Format.h"

#include <atomic>
#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <string>
#include <thread>

using namespace platform;

TEST(LocaleTest, IdentifiersGiveSeparatorUnitsAndLanguage) {
    struct Case {
        const char* identifier;
        const char* language;
        const char* country;
        const char* separator;
        bool metric;
    };
    // The separator depends on the country as well as the language: de_DE has a comma and de_CH a
    // point. An encoding or @ suffix is ignored. C, POSIX and the empty name count as English
    // without a country, with metric units.
    constexpr Case cases[] = {
        {"de_DE", "de", "DE", ",", true},
        {"de_DE.UTF-8@euro", "de", "DE", ",", true},
        {"de_CH.UTF-8", "de", "CH", ".", true},
        {"en_US.UTF-8", "en", "US", ".", false},
        {"en_GB", "en", "GB", ".", true},
        {"ru_RU", "ru", "RU", ",", true},
        {"es_MX", "es", "MX", ".", true},
        {"my_MM", "my", "MM", ".", false},
        {"fr", "fr", "", ",", true},
        {"C", "en", "", ".", true},
        {"C.UTF-8", "en", "", ".", true},
        {"POSIX", "en", "", ".", true},
        {"", "en", "", ".", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.identifier);
        Locale locale(c.identifier);
        EXPECT_EQ(locale.languageCode, c.language);
        EXPECT_EQ(locale.countryCode, c.country);
        EXPECT_EQ(locale.decimalSeparator, c.separator);
        EXPECT_EQ(locale.usesMetricSystem, c.metric);
    }
}

// Sets environment variables for one test and puts the old values back.
class LocaleEnvironmentTest : public ::testing::Test {
protected:
    void set(const char* name, const char* value) {
        // Only the first change of a variable saves its value. A second save would take the test's
        // own value for the old one.
        if (!m_saved.count(name)) {
            const char* old = std::getenv(name);
            // An unset variable is kept as nullopt, apart from one set to an empty string, so that
            // TearDown can unset it again.
            m_saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
        // The environment is read once until a reset.
        Locale::resetCurrent();
    }
    void SetUp() override {
        Locale::resetCurrent();
        // Clears the variables through set(), so the machine's own settings are saved and cannot
        // decide a result.
        for (const char* name : {"LC_ALL", "LC_NUMERIC", "LC_MESSAGES", "LC_MEASUREMENT", "LANG", "LANGUAGE"})
            set(name, nullptr);
    }
    void TearDown() override {
        for (const auto& [name, value] : m_saved) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
        // Drops the locale read during the test, so the next reader sees the restored environment.
        Locale::resetCurrent();
    }
    std::map<std::string, std::optional<std::string>> m_saved;
};

TEST(LocaleTest, theCurrencyIsTheCountrys) {
    // The country alone decides: en_AT gives EUR although the language is English. "en-ie" shows
    // that a hyphen and small letters work too. "ZA" by itself is not taken as a country, and an
    // unknown country gives an empty string.
    const std::pair<const char*, const char*> cases[] = {
        {"de_DE", "EUR"}, {"fr_CH", "CHF"}, {"en_US.UTF-8", "USD"}, {"en_GB", "GBP"}, {"ja_JP", "JPY"},
        {"es_MX", "MXN"}, {"en-ie", "EUR"}, {"en_AT", "EUR"},       {"ZA", ""},       {"de", ""},
        {"C", ""},        {"xx_QQ", ""},
    };
    for (const auto& [identifier, currency] : cases)
        EXPECT_EQ(platform::Locale(identifier).currencyCode(), currency) << identifier;
}

TEST_F(LocaleEnvironmentTest, CategoriesFollowTheCLibraryOrder) {
    // With each of the variables unset, this fixed identifier is the fallback.
    EXPECT_EQ(Locale::current().identifier, "en_US_POSIX");
    set("LANG", "en_US.UTF-8");
    EXPECT_EQ(Locale::current().decimalSeparator, ".");
    EXPECT_FALSE(Locale::current().usesMetricSystem);
    // The number category alone changes the separator, not the language.
    set("LC_NUMERIC", "de_DE.UTF-8");
    EXPECT_EQ(Locale::current().decimalSeparator, ",");
    EXPECT_EQ(Locale::current().languageCode, "en");
    // LC_ALL overrides everything.
    set("LC_ALL", "C");
    EXPECT_EQ(Locale::current().decimalSeparator, ".");
    // LANG still says en_US, which is not metric, so this answer can only come from LC_ALL.
    EXPECT_TRUE(Locale::current().usesMetricSystem);
}

TEST_F(LocaleEnvironmentTest, EnvironmentIsReadOnceUntilAReset) {
    set("LANG", "de_DE.UTF-8");
    EXPECT_EQ(Locale::current().decimalSeparator, ",");
    ::setenv("LANG", "en_US.UTF-8", 1);
    // The setenv above goes round set() and so makes no reset; the comma from the first read must
    // remain.
    EXPECT_EQ(Locale::current().decimalSeparator, ",");
    Locale::resetCurrent();
    EXPECT_EQ(Locale::current().decimalSeparator, ".");
}

TEST_F(LocaleEnvironmentTest, PreferredLanguages) {
    set("LANG", "de_DE.UTF-8");
    EXPECT_EQ(Locale::preferredLanguages(), (std::vector<std::string>{"de"}));
    set("LANGUAGE", "ru_RU:ru::en_GB:en");
    // Five entries shrink to two: regions are cut off, the empty entry is skipped, and a repeated
    // language keeps its first place.
    EXPECT_EQ(Locale::preferredLanguages(), (std::vector<std::string>{"ru", "en"}));
    // A pinned locale wins over the environment.
    Locale::setCurrent(Locale("fr_FR"));
    EXPECT_EQ(Locale::preferredLanguages(), (std::vector<std::string>{"fr"}));
    EXPECT_EQ(Locale::current().decimalSeparator, ",");
    Locale::resetCurrent();
    // The reset drops fr_FR. LANGUAGE orders the preferred languages but leaves the current locale
    // to LANG, hence de and not ru.
    EXPECT_EQ(Locale::current().languageCode, "de");
}

// The lock-free look-ups follow every change of locale, the way current() does.
TEST_F(LocaleEnvironmentTest, QuickLookUpsFollowEachChange) {
    struct Step {
        const char* pinned; // nullptr: back to the environment (LANG=de_DE)
        const char* separator;
        bool metric;
    };
    // Goes back to the environment between pinned locales, so a look-up that kept an earlier
    // answer would fail at the next step.
    constexpr Step steps[] = {
        {nullptr, ",", true},  {"en_US", ".", false}, {"fr_FR", ",", true},
        {"my_MM", ".", false}, {nullptr, ",", true},  {"C", ".", true},
    };
    set("LANG", "de_DE.UTF-8");
    for (const Step& step : steps) {
        SCOPED_TRACE(step.pinned ? step.pinned : "environment");
        if (step.pinned)
            Locale::setCurrent(Locale(step.pinned));
        else
            Locale::resetCurrent();
        EXPECT_EQ(Locale::currentDecimalSeparator(), step.separator);
        EXPECT_EQ(Locale::currentUsesMetricSystem(), step.metric);
        // 2.25 lies exactly halfway and rounds to the even digit, giving 2.2, or "2,2" with a
        // comma.
        EXPECT_EQ(localizedFormat("%.1f", 2.25), std::string("2") + step.separator + "2");
    }
    // A separator of a caller's own is passed on as it is.
    Locale arabic("ar_EG");
    arabic.decimalSeparator = "\xd9\xab";
    Locale::setCurrent(arabic);
    EXPECT_EQ(Locale::currentDecimalSeparator(), "\xd9\xab");
    // The literal is split because a hex escape takes in as many hex digits as follow, and would
    // swallow the 5.
    EXPECT_EQ(localizedFormat("%.1f", 0.5), "0\xd9\xab"
                                            "5");
}

// Readers on another thread see one of the pinned locales, never a mixture (TSan checks the rest).
TEST_F(LocaleEnvironmentTest, QuickLookUpsAreSafeWhileTheLocaleChanges) {
    std::atomic<bool> done{false};
    std::atomic<int> mixed{0};
    std::thread reader([&] {
        while (!done.load()) {
            // The view is read while the other thread replaces the locale, so its characters must
            // outlive the locale they came from.
            const std::string_view separator = Locale::currentDecimalSeparator();
            if (separator != "," && separator != ".")
                ++mixed;
        }
    });
    // Odd passes pin de_DE. The last pass is 1999, which is why the separator is a comma at the
    // end.
    for (int i = 0; i < 2000; ++i)
        Locale::setCurrent(Locale(i % 2 ? "de_DE" : "en_GB"));
    // Must come before the join, since the reader loops until it sees this.
    done = true;
    reader.join();
    EXPECT_EQ(mixed.load(), 0);
    EXPECT_EQ(Locale::currentDecimalSeparator(), ",");
}
