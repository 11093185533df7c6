#include "platform/foundation/Locale.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <optional>

using namespace platform;

TEST(LocaleTest, IdentifiersGiveSeparatorUnitsAndLanguage) {
    struct Case {
        const char* identifier;
        const char* language;
        const char* country;
        const char* separator;
        bool metric;
    };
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
        if (!m_saved.count(name)) {
            const char* old = std::getenv(name);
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
        Locale::resetCurrent();
    }
    std::map<std::string, std::optional<std::string>> m_saved;
};

TEST_F(LocaleEnvironmentTest, CategoriesFollowTheCLibraryOrder) {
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
    EXPECT_TRUE(Locale::current().usesMetricSystem);
}

TEST_F(LocaleEnvironmentTest, EnvironmentIsReadOnceUntilAReset) {
    set("LANG", "de_DE.UTF-8");
    EXPECT_EQ(Locale::current().decimalSeparator, ",");
    ::setenv("LANG", "en_US.UTF-8", 1);
    EXPECT_EQ(Locale::current().decimalSeparator, ",");
    Locale::resetCurrent();
    EXPECT_EQ(Locale::current().decimalSeparator, ".");
}

TEST_F(LocaleEnvironmentTest, PreferredLanguages) {
    set("LANG", "de_DE.UTF-8");
    EXPECT_EQ(Locale::preferredLanguages(), (std::vector<std::string>{"de"}));
    set("LANGUAGE", "ru_RU:ru::en_GB:en");
    EXPECT_EQ(Locale::preferredLanguages(), (std::vector<std::string>{"ru", "en"}));
    // A pinned locale wins over the environment.
    Locale::setCurrent(Locale("fr_FR"));
    EXPECT_EQ(Locale::preferredLanguages(), (std::vector<std::string>{"fr"}));
    EXPECT_EQ(Locale::current().decimalSeparator, ",");
    Locale::resetCurrent();
    EXPECT_EQ(Locale::current().languageCode, "de");
}
