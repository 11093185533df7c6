/*
 * Helpers shared by the analytics code: switched logging, reports of caught failures, the system
 * version as a number, orientation tests and small conversions. The handleException() overload for
 * an exception_ptr rethrows what it holds and passes it to the overload that fits, and these print
 * only while both log switches are on. The orientation methods rest on two sources, a name given
 * by the caller or the status bar. The switches and the version cache are atomics, so they can be
 * used from several threads without a lock.
 */
#include "diagnostics/analytics/UsageUtil.h"

#include "platform/foundation/Device.h"
#include "platform/foundation/LeadingInteger.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Application.h"
#include "platform/ui/View.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <cxxabi.h>
#include <sys/xattr.h>

namespace {

std::atomic<bool> g_debugLog{false};
std::atomic<bool> g_showErrors{false};

// The status bar's orientation numbers.
constexpr int kPortraitUpsideDown = 2;
constexpr int kLandscapeRight = 3;
constexpr int kLandscapeLeft = 4;

bool sameIgnoringCase(const std::string& a, const char* b) {
    const std::string other(b);
    if (a.size() != other.size())
        return false;
    // tolower is defined only for unsigned char values and EOF, so a plain char with a negative
    // value, as in non-ASCII text, has to be cast first.
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(other[i])))
            return false;
    return true;
}

bool statusBarIs(int orientation) {
    return platform::Application::shared().statusBarOrientation() == orientation;
}

} // namespace

bool UsageUtil::isDebugLogEnabled() {
    return g_debugLog.load();
}

void UsageUtil::setDebugLogEnabled(bool enabled) {
    g_debugLog = enabled;
}

void UsageUtil::setShowErrorInLogEnabled(bool enabled) {
    g_showErrors = enabled;
}

void UsageUtil::debugLog(const std::string& line) {
    if (g_debugLog)
        platform::log(line);
}

std::string UsageUtil::dateText(const std::optional<platform::Date>& date) {
    return date ? platform::Value(*date).description() : std::string("(null)");
}

namespace {

// Failure reports need both switches; turning on the error switch alone prints nothing.
bool reportsFailures() {
    return g_debugLog && g_showErrors;
}

constexpr const char* kRule = "Usage: -----------------------------------------";

} // namespace

void UsageUtil::handleException(const UsageException& exception) {
    if (!reportsFailures())
        return;
    platform::log("Usage: Caught Exception in Usage Analytics Code");
    platform::log(kRule);
    platform::log("Usage: Name:" + exception.name + " Reason:" + exception.reason.value_or("(null)"));
    platform::log("Usage: " + platform::Value(exception.userInfo).description());
}

void UsageUtil::handleException(const UsageError& error) {
    if (!reportsFailures())
        return;
    platform::log("Usage: Caught Error in Usage Analytics Code");
    platform::log(kRule);
    platform::log("Usage: Code:" + std::to_string(error.code) + " Domain:" + error.domain);
    platform::log("Usage: " + platform::Value(error.userInfo).description());
}

void UsageUtil::handleException(const std::string& description) {
    if (!reportsFailures())
        return;
    platform::log("Usage: Caught Error in Usage Analytics Code");
    platform::log("Usage: " + description);
}

// Rethrows the stored exception to find out its type. The null check has to come first, since
// rethrowing a null exception_ptr is undefined.
void UsageUtil::handleException(std::exception_ptr caught) {
    if (!caught)
        return;
    try {
        std::rethrow_exception(caught);
    } catch (const UsageException& exception) {
        handleException(exception);
    } catch (const UsageError& error) {
        handleException(error);
    } catch (const std::exception& exception) {
        handleException(UsageException::fromException(exception));
    } catch (...) {
        // Must be asked inside the catch block, where an exception is still being handled. It can
        // return null for an exception that did not come from C++, hence the fallback text.
        const std::type_info* type = abi::__cxa_current_exception_type();
        handleException(type ? usageTypeName(*type) : std::string("an unknown object"));
    }
}

int32_t UsageUtil::systemVersionAsInteger(const std::string& version) {
    // Summed in 64 bits and held within the 32-bit result: a part of six digits or more ("4.999999")
    // would otherwise overflow, which is undefined behaviour, not just a wrong number.
    int64_t result = 0;
    // The weight of the current part: 10000, then 100, then 1. "5.1" gives 5 * 10000 + 1 * 100 =
    // 50100, and the missing third part adds nothing.
    int64_t scale = 10000;
    size_t start = 0;
    for (int index = 0; index < 3; ++index) {
        const size_t dot = version.find('.', start);
        // For the last part dot is npos, and the huge length that results is cut by substr to the
        // rest of the text. After a trailing dot, start equals the size, which substr still
        // accepts and answers with an empty part.
        const std::string_view part = std::string_view(version).substr(start, dot - start);
        result += int64_t{platform::leadingInteger(part)} * scale;
        if (dot == std::string::npos)
            break;
        start = dot + 1;
        scale /= 100;
    }
    return static_cast<int32_t>(std::clamp<int64_t>(result, INT32_MIN, INT32_MAX));
}

int32_t UsageUtil::cachedSystemVersion(std::atomic<int32_t>& cache, const std::string& version) {
    if (const int32_t known = cache.load(); known != 0)
        return known;
    // Computed into a local and published whole, so that concurrent first calls cannot add into
    // the cache twice. A version that gives 0 is not kept: the next call reads it again.
    const int32_t computed = systemVersionAsInteger(version);
    int32_t expected = 0;
    // If another thread stored its number first, the exchange fails and puts that number into
    // expected, so callers racing on one cache agree on the result.
    if (!cache.compare_exchange_strong(expected, computed))
        return expected;
    return computed;
}

int32_t UsageUtil::getSystemVersionAsAnInteger() {
    // One cache for the whole process: once a number other than 0 is in it, the version text is
    // not parsed again.
    static std::atomic<int32_t> cache{0};
    return cachedSystemVersion(cache, platform::Device::current().systemVersion);
}

bool UsageUtil::addSkipBackupAttributeToItemAtURL(const std::string& path) {
    return addSkipBackupAttribute(path, getSystemVersionAsAnInteger());
}

bool UsageUtil::addSkipBackupAttribute(const std::string& path, int32_t systemVersion) {
    // 5.0 itself is 50000 and is turned away; 5.0.1, which is 50001, is the first version let
    // through.
    if (systemVersion <= 50000)
        return false;
    const unsigned char value = 1;
    // With options 0 the attribute is created or replaced, so marking a file twice also succeeds.
    // A missing file makes the call fail and gives false.
    return ::setxattr(path.c_str(), kSkipBackupAttribute, &value, 1, 0) == 0;
}

platform::Rect UsageUtil::screenBounds(const std::optional<std::string>& orientation) {
    const double width = isIPad() ? 768 : 320;
    const double height = isIPad() ? 1024.1 : 480.1;
    // Landscape swaps the sides: 320 x 480.1 becomes 480.1 x 320. Upside-down portrait keeps the
    // upright size.
    if (canvasInLandscape(orientation))
        return platform::Rect(0, 0, height, width);
    return platform::Rect(0, 0, width, height);
}

bool UsageUtil::canvasInLandscape(const std::optional<std::string>& orientation) {
    return canvasInLandscapeRight(orientation) || canvasInLandscapeLeft(orientation);
}

bool UsageUtil::canvasInLandscapeRight(const std::optional<std::string>& orientation) {
    // A given name settles the answer and the status bar is not asked, so an unknown name is false
    // here and in the two tests below.
    return orientation ? sameIgnoringCase(*orientation, "landscapeRight") : statusBarIs(kLandscapeRight);
}

bool UsageUtil::canvasInLandscapeLeft(const std::optional<std::string>& orientation) {
    return orientation ? sameIgnoringCase(*orientation, "landscapeLeft") : statusBarIs(kLandscapeLeft);
}

bool UsageUtil::canvasInPortraitUpsideDown(const std::optional<std::string>& orientation) {
    return orientation ? sameIgnoringCase(*orientation, "portraitUpsideDown")
                       : statusBarIs(kPortraitUpsideDown);
}

std::string UsageUtil::getCanvasOrientation() {
    if (canvasInLandscapeRight())
        return "landscapeRight";
    if (canvasInLandscapeLeft())
        return "landscapeLeft";
    if (canvasInPortraitUpsideDown())
        return "portraitUpsideDown";
    // Covers upright portrait and also whatever other number the status bar may report.
    return "portrait";
}

std::unique_ptr<platform::View> UsageUtil::removeViewFromSuperview(platform::View* view) {
    if (!view)
        return nullptr;
    // Ownership passes to the caller: dropping a returned view destroys it.
    return view->removeFromSuperview();
}

// Rewrites the text into the plain form from_chars reads: spaces trimmed at both ends, grouping
// marks dropped, the decimal mark turned into a dot. With a comma as decimal mark, " 1.234,5 "
// becomes "1234.5".
std::optional<double> UsageUtil::convertStrToNum(const std::string& text) {
    const std::string_view separator = platform::Locale::currentDecimalSeparator();
    // A separator that is empty or longer than one byte cannot be matched char by char, so the dot
    // is used instead.
    const char decimal = separator.size() == 1 ? separator[0] : '.';
    const char grouping = decimal == ',' ? '.' : ',';
    size_t at = 0;
    while (at < text.size() && text[at] == ' ')
        ++at;
    size_t end = text.size();
    while (end > at && text[end - 1] == ' ')
        --end;
    std::string plain;
    if (at < end && (text[at] == '-' || text[at] == '+'))
        plain += text[at++];
    bool digits = false;
    bool fraction = false;
    for (; at < end; ++at) {
        const char c = text[at];
        if (std::isdigit(static_cast<unsigned char>(c))) {
            plain += c;
            digits = true;
        } else if (c == decimal && !fraction) {
            plain += '.';
            fraction = true;
        } else if (c != grouping || fraction || !digits) {
            return std::nullopt;
        }
    }
    // Refuses an empty text, a lone sign or a lone decimal mark, and ensures that plain has a
    // first character for the test below.
    if (!digits)
        return std::nullopt;
    // from_chars accepts a leading minus but not a plus.
    if (plain[0] == '+')
        plain.erase(0, 1);
    double number = 0;
    // Independent of the C library's locale, which need not be the user's.
    std::from_chars(plain.data(), plain.data() + plain.size(), number);
    return number;
}

bool UsageUtil::addToSet(platform::Array& collection, const platform::Value& object) {
    // A linear search by equality, so the array keeps its order of insertion and each call costs
    // time in proportion to its size.
    if (std::find(collection.begin(), collection.end(), object) != collection.end())
        return false;
    collection.push_back(object);
    return true;
}
