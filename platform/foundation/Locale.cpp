#include "platform/foundation/Locale.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <utility>

namespace platform {

namespace {

// Languages that write a decimal comma in their usual countries.
constexpr std::string_view kCommaLanguages[] = {
    "af", "az", "be", "bg", "bs", "ca", "cs", "da", "de", "el", "es", "et", "eu", "fi", "fo", "fr",
    "gl", "hr", "hu", "hy", "id", "is", "it", "ka", "kk", "ky", "lt", "lv", "mk", "mn", "nb", "nl",
    "nn", "no", "pl", "pt", "ro", "ru", "sk", "sl", "sq", "sr", "sv", "tr", "uk", "uz", "vi"};
// Countries where a language above writes a decimal point instead.
constexpr std::string_view kPointCountries[] = {"MX", "GT", "HN", "NI", "PA", "PR", "DO", "SV", "CH", "LI"};
// The countries that do not use the metric system.
constexpr std::string_view kCustomaryCountries[] = {"US", "LR", "MM"};

// Countries and their currencies (ISO 3166 and ISO 4217 codes), in order of country.
constexpr std::pair<std::string_view, std::string_view> kCurrencies[] = {
    {"AR", "ARS"}, {"AT", "EUR"}, {"AU", "AUD"}, {"BE", "EUR"}, {"BG", "EUR"}, {"BR", "BRL"}, {"BY", "BYN"},
    {"CA", "CAD"}, {"CH", "CHF"}, {"CL", "CLP"}, {"CN", "CNY"}, {"CO", "COP"}, {"CY", "EUR"}, {"CZ", "CZK"},
    {"DE", "EUR"}, {"DK", "DKK"}, {"DO", "DOP"}, {"EE", "EUR"}, {"ES", "EUR"}, {"FI", "EUR"}, {"FR", "EUR"},
    {"GB", "GBP"}, {"GR", "EUR"}, {"GT", "GTQ"}, {"HK", "HKD"}, {"HN", "HNL"}, {"HR", "EUR"}, {"HU", "HUF"},
    {"ID", "IDR"}, {"IE", "EUR"}, {"IL", "ILS"}, {"IN", "INR"}, {"IS", "ISK"}, {"IT", "EUR"}, {"JP", "JPY"},
    {"KR", "KRW"}, {"KZ", "KZT"}, {"LI", "CHF"}, {"LR", "LRD"}, {"LT", "EUR"}, {"LU", "EUR"}, {"LV", "EUR"},
    {"MM", "MMK"}, {"MT", "EUR"}, {"MX", "MXN"}, {"MY", "MYR"}, {"NI", "NIO"}, {"NL", "EUR"}, {"NO", "NOK"},
    {"NZ", "NZD"}, {"PA", "PAB"}, {"PE", "PEN"}, {"PH", "PHP"}, {"PL", "PLN"}, {"PR", "USD"}, {"PT", "EUR"},
    {"RO", "RON"}, {"RS", "RSD"}, {"RU", "RUB"}, {"SE", "SEK"}, {"SG", "SGD"}, {"SI", "EUR"}, {"SK", "EUR"},
    {"SV", "USD"}, {"TH", "THB"}, {"TR", "TRY"}, {"TW", "TWD"}, {"UA", "UAH"}, {"US", "USD"}, {"VN", "VND"},
    {"ZA", "ZAR"},
};
static_assert(std::is_sorted(std::begin(kCurrencies), std::end(kCurrencies)), "looked up by halving");

template <size_t N> bool contains(const std::string_view (&list)[N], std::string_view item) {
    return std::find(std::begin(list), std::end(list), item) != std::end(list);
}

std::mutex g_mutex;
std::optional<Locale> g_override;
// The environment's locale as first read: every formatted number asks for it.
std::optional<Locale> g_environment;

// The current locale's separator and unit system as kFacts* bits, 0 until worked out again;
// written only under g_mutex, so a change of locale never loses to an older answer.
constexpr unsigned kFactsKnown = 1;
constexpr unsigned kFactsComma = 2;
constexpr unsigned kFactsPoint = 4;
constexpr unsigned kFactsMetric = 8;
std::atomic<unsigned> g_facts{0};

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The value the C library would use for a category.
std::string localeFor(const char* category) {
    for (const char* name : {"LC_ALL", category, "LANG"}) {
        if (std::string value = environment(name); !value.empty())
            return value;
    }
    return "C";
}

} // namespace

Locale::Locale(std::string_view id) {
    // Drop the code set and modifier: "de_DE.UTF-8@euro" -> "de_DE".
    id = id.substr(0, std::min(id.find('.'), id.find('@')));
    if (id.empty() || id == "C" || id == "POSIX") {
        identifier = "en_US_POSIX";
        languageCode = "en";
        decimalSeparator.assign(1, '.');
        usesMetricSystem = true;
        return;
    }
    identifier = std::string(id);
    size_t separator = id.find_first_of("_-");
    languageCode = std::string(id.substr(0, separator));
    if (separator != std::string_view::npos)
        countryCode = std::string(id.substr(separator + 1));
    std::transform(languageCode.begin(), languageCode.end(), languageCode.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    bool comma = contains(kCommaLanguages, languageCode) && !contains(kPointCountries, countryCode);
    // One character, set as such: GCC 12 at -O3 takes the assignment of a literal to a string for a
    // copy that may overlap itself.
    decimalSeparator.assign(1, comma ? ',' : '.');
    usesMetricSystem = !contains(kCustomaryCountries, countryCode);
}

std::string Locale::currencyCode() const {
    std::string country = countryCode;
    std::transform(country.begin(), country.end(), country.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    auto it = std::lower_bound(std::begin(kCurrencies), std::end(kCurrencies), country,
                               [](const auto& entry, const std::string& c) { return entry.first < c; });
    return it != std::end(kCurrencies) && it->first == country ? std::string(it->second) : std::string();
}

Locale Locale::fromEnvironment() {
    Locale locale(localeFor("LC_MESSAGES"));
    Locale numeric(localeFor("LC_NUMERIC"));
    locale.decimalSeparator = numeric.decimalSeparator;
    locale.usesMetricSystem = Locale(localeFor("LC_MEASUREMENT")).usesMetricSystem;
    return locale;
}

const Locale& Locale::currentLocked() {
    if (g_override)
        return *g_override;
    if (!g_environment)
        g_environment = fromEnvironment();
    return *g_environment;
}

unsigned Locale::currentFacts() {
    if (unsigned facts = g_facts.load(std::memory_order_acquire))
        return facts;
    std::lock_guard lock(g_mutex);
    const Locale& locale = currentLocked();
    unsigned facts = kFactsKnown | (locale.usesMetricSystem ? kFactsMetric : 0u);
    if (locale.decimalSeparator == ",")
        facts |= kFactsComma;
    else if (locale.decimalSeparator == ".")
        facts |= kFactsPoint;
    g_facts.store(facts, std::memory_order_release);
    return facts;
}

Locale Locale::current() {
    std::lock_guard lock(g_mutex);
    return currentLocked();
}

std::string_view Locale::currentDecimalSeparator() {
    const unsigned facts = currentFacts();
    if (facts & kFactsComma)
        return ",";
    if (facts & kFactsPoint)
        return ".";
    // A separator of its own, pinned by a caller: asked for each time.
    static thread_local std::string other;
    other = current().decimalSeparator;
    return other;
}

bool Locale::currentUsesMetricSystem() {
    return (currentFacts() & kFactsMetric) != 0;
}

void Locale::setCurrent(const Locale& locale) {
    std::lock_guard lock(g_mutex);
    g_override = locale;
    g_facts.store(0, std::memory_order_release);
}

void Locale::resetCurrent() {
    std::lock_guard lock(g_mutex);
    g_override.reset();
    g_environment.reset();
    g_facts.store(0, std::memory_order_release);
}

std::vector<std::string> Locale::preferredLanguages() {
    {
        std::lock_guard lock(g_mutex);
        if (g_override)
            return {g_override->languageCode};
    }
    std::vector<std::string> languages;
    std::string list = environment("LANGUAGE");
    for (size_t start = 0; start < list.size();) {
        size_t end = std::min(list.find(':', start), list.size());
        if (end > start) {
            std::string language = Locale(std::string_view(list).substr(start, end - start)).languageCode;
            if (std::find(languages.begin(), languages.end(), language) == languages.end())
                languages.push_back(language);
        }
        start = end + 1;
    }
    if (languages.empty())
        languages.push_back(current().languageCode);
    return languages;
}

} // namespace platform
