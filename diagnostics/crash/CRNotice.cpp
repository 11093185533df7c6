/*
 * Turns the bytes of a notice file into a CRNotice, and that into the XML to be posted.
 * noticeWithContentsOfFile checks the extension and loads the bytes, noticeWithData guards the
 * parse, and readNotice walks the fields with a Cursor in the order they were written, so a field
 * added or moved here must change in the writer too. Stack lines become frames first, because the
 * action is then picked from the frames. A failed read is logged and gives nullopt, not a
 * half-filled notice.
 */
#include "diagnostics/crash/CRNotice.h"

#include "diagnostics/crash/CRNoticeArchive.h"
#include "diagnostics/crash/CRNotifier.h"
#include "diagnostics/xml/XMLDOMElement.h"
#include "platform/foundation/FileIO.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Path.h"

#include <cstdio>
#include <cstring>
#include <cxxabi.h>
#include <regex>

namespace {

constexpr const char* kNotifierName = "Crash Notifier";
constexpr const char* kNotifierHome = "https://www.zirezudiz.com/crash-notifier";
// The reason of a signal notice until readNotice finds an action to put in its place; it stays
// when no frame belongs to the executable.
constexpr const char* kSignalReason = "Application recieved signal";
// The line patterns recurse about once a character; a longer line (no real stack line is) is
// kept raw rather than risk the reader's stack.
constexpr size_t kLongestParsedLine = 2048;

// Reads the file's fields in order, refusing any that would run past its end.
class Cursor {
public:
    // Keeps a reference, so the data must outlive the cursor.
    explicit Cursor(const platform::Data& data) : m_data(data) {}

    platform::Expected<int32_t> int32() {
        // m_at never passes the size, so this unsigned subtraction cannot wrap: with 10 bytes and
        // m_at at 8, 2 are left and the read is refused.
        if (m_data.size() - m_at < 4)
            return platform::Error{ERANGE, "the notice ends inside a number at byte " + std::to_string(m_at)};
        int32_t value;
        // Copied rather than read through a cast pointer, since a block of odd length leaves the
        // next number unaligned.
        std::memcpy(&value, m_data.data() + m_at, 4);
        m_at += 4;
        return value;
    }
    // Reads a 32-bit length and then that many bytes as a keyed archive. A failure of either part
    // is passed on, and readNotice then gives up the whole notice.
    platform::Expected<platform::Dictionary> block() {
        auto length = int32();
        if (!length)
            return length.error();
        // The length is compared with what is left instead of being added to m_at, so a huge value
        // cannot overflow a sum. A negative one is refused before the cast would turn it into a
        // large size.
        if (*length < 0 || size_t(*length) > m_data.size() - m_at)
            return platform::Error{ERANGE, "a block of " + std::to_string(*length) +
                                               " bytes runs past the notice's end"};
        const uint8_t* start = m_data.data() + m_at;
        m_at += size_t(*length);
        // An empty block is what a notice written before the start prepared the blocks carries:
        // it reads as an empty dictionary, so that the crash is still reported.
        if (*length == 0)
            return platform::Dictionary{};
        return crnotice::unarchiveDictionary(start, size_t(*length));
    }
    // Takes what follows the fixed fields as text, leaving out zero bytes. It does not advance
    // m_at, so it has to be the last read.
    std::string rest() const {
        std::string text;
        for (size_t i = m_at; i < m_data.size(); ++i)
            if (m_data[i] != 0)
                text.push_back(char(m_data[i]));
        return text;
    }

private:
    const platform::Data& m_data;
    size_t m_at = 0;
};

// A missing key and a value of another type both give nullopt, so an odd entry costs one field and
// not the notice.
std::optional<std::string> stringFor(const platform::Dictionary& dictionary, const char* key) {
    auto found = dictionary.find(key);
    if (found == dictionary.end() || !found->second.isString())
        return std::nullopt;
    return found->second.asString();
}

// __cxa_demangle allocates its result with malloc, hence the free, which accepts null. A name it
// cannot decode, such as a plain C "main", comes back unchanged.
std::string demangled(const std::string& symbol) {
    int status = 0;
    char* readable = abi::__cxa_demangle(symbol.c_str(), nullptr, nullptr, &status);
    std::string result = status == 0 && readable ? readable : symbol;
    std::free(readable);
    return result;
}

std::string describe(const platform::Value& value) {
    return value.isString() ? value.asString() : value.description();
}

// A type that is neither signal nor exception still gives a notice, with the user data and
// environment but no name, reason or stack.
platform::Expected<CRNotice> readNotice(const platform::Data& data, const std::string& path) {
    Cursor cursor(data);
    CRNotice notice;
    auto version = cursor.int32();
    if (!version)
        return version.error();
    // Version 4 and older are refused; 5, the notifier's present version, and higher numbers are
    // read with this one layout.
    if (*version <= 4)
        return platform::Error{EINVAL, "The notice at " + path +
                                           " is not compatible with this version of the notifier"};
    notice.noticeVersion = *version;
    auto type = cursor.int32();
    if (!type)
        return type.error();
    auto userData = cursor.block();
    if (!userData)
        return userData.error();
    notice.environmentName = stringFor(*userData, CRNotifier::kEnvironmentName);
    notice.bundleVersion = stringFor(*userData, CRNotifier::kBundleVersion);
    notice.executable = stringFor(*userData, CRNotifier::kExecutable);
    auto environment = cursor.block();
    if (!environment)
        return environment.error();
    notice.environmentInfo = std::move(*environment);

    std::vector<std::string> lines;
    if (*type == CRNotifier::kSignalNotice) {
        auto number = cursor.int32();
        if (!number)
            return number.error();
        notice.exceptionName = strsignal(*number);
        notice.exceptionReason = kSignalReason;
        const std::string text = cursor.rest();
        size_t start = 0;
        // Each pass takes one line and drops empty ones. On the last line end is the text's size,
        // so start becomes size + 1 and the loop stops: "a\n\nb" (4 characters) gives a and b and
        // leaves start at 5.
        while (start <= text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos)
                end = text.size();
            if (end > start)
                lines.push_back(text.substr(start, end - start));
            start = end + 1;
        }
    } else if (*type == CRNotifier::kExceptionNotice) {
        auto exception = cursor.block();
        if (!exception)
            return exception.error();
        notice.exceptionName = stringFor(*exception, CRNotifier::kExceptionName);
        notice.exceptionReason = stringFor(*exception, CRNotifier::kExceptionReason);
        notice.controller = stringFor(*exception, CRNotifier::kController);
        // A stack that is missing or not an array leaves the frames empty, and entries that are
        // not strings are skipped.
        if (auto stack = exception->find(CRNotifier::kCallStack);
            stack != exception->end() && stack->second.isArray())
            for (const auto& line : stack->second.asArray())
                if (line.isString())
                    lines.push_back(line.asString());
        // Parameters are merged into the environment, so they go out among the cgi-data entries;
        // one with the same key as an environment entry replaces it.
        if (auto parameters = exception->find(CRNotifier::kExceptionParameters);
            parameters != exception->end() && parameters->second.isDictionary())
            for (const auto& [key, value] : parameters->second.asDictionary())
                notice.environmentInfo[key] = value;
    }

    // The position serves as the frame number for the GNU shape, which carries none. Lines dropped
    // above are not counted.
    for (size_t i = 0; i < lines.size(); ++i)
        notice.callStack.push_back(CRNotice::frameForLine(lines[i], i));
    // The action is the method of the first frame whose image is the app's own executable, so
    // library frames above it are passed over. Without an executable name there is no action.
    for (const auto& frame : notice.callStack) {
        if (frame.size() < 4 || !notice.executable || frame[2] != *notice.executable)
            continue;
        // The handler's own frame names the notifier, not the fault.
        if (frame[3].find("ht_handle_signal") != std::string::npos)
            continue;
        notice.action = frame[3];
        break;
    }
    // A signal brings no message of its own, so the place it struck becomes the reason. An
    // exception keeps the reason it was recorded with.
    if (*type == CRNotifier::kSignalNotice && notice.action)
        notice.exceptionReason = notice.action;
    return notice;
}

} // namespace

CRNotice::Frame CRNotice::frameForLine(const std::string& line, size_t index) {
    // Case-insensitive, and a dot matches line separators too: a stack line may hold a carriage
    // return or a line break. The library has no such option, so "[\s\S]" stands for that dot.
    static const std::regex platformShape(R"(^(\d+)\s+(\S[\s\S]*?)\s+((0x[0-9a-f]+)\s+[\s\S]*)$)",
                                          std::regex::icase);
    // Static, so the patterns are compiled once, at the first call, and not for each stack line.
    static const std::regex gnuShape(R"(^(.*?)\((.*)\)\s*\[(0x[0-9a-fA-F]+)\]$)");
    if (line.size() > kLongestParsedLine)
        return {line};
    std::smatch match;
    // For "3   Zirezudiz   0x0001a2b4 -[X y] + 12" the groups are 3, Zirezudiz, everything from
    // the address on, and the address. The image name is matched lazily, so it may hold spaces but
    // not the padding after it.
    if (std::regex_match(line, match, platformShape))
        return {match[0], match[1], match[2], match[3], match[4]};
    // "/path/zirezudiz(_ZN1X1yEv+0x1a) [0x4005d1]" gives the image zirezudiz and the method
    // "0x4005d1 X::y() + 0x1a". That is the layout of the platform's lines, so readNotice can
    // treat both alike.
    if (std::regex_match(line, match, gnuShape)) {
        const std::string image = platform::lastPathComponent(match[1].str());
        const std::string address = match[3];
        std::string symbolAndOffset = match[2];
        std::string method = address;
        size_t plus = symbolAndOffset.rfind('+');
        std::string symbol = plus == std::string::npos ? symbolAndOffset : symbolAndOffset.substr(0, plus);
        // Without a symbol, as in "(+0x1a)", the method is "0x4005d1 + 0x1a"; with empty
        // parentheses it is the address alone.
        if (!symbol.empty())
            method += " " + demangled(symbol);
        if (plus != std::string::npos)
            method += " + " + symbolAndOffset.substr(plus + 1);
        return {line, std::to_string(index), image, method, address};
    }
    return {line};
}

std::optional<CRNotice> CRNotice::noticeWithData(const platform::Data& data, const std::string& name) {
    // A notice is read on the posting worker: whatever it holds must not end that thread.
    try {
        auto notice = readNotice(data, name);
        if (!notice) {
            platform::log("[CrashNotifier] " + notice.error().message);
            return std::nullopt;
        }
        return std::move(*notice);
    } catch (const std::exception& e) {
        platform::log(std::string("[CrashNotifier] ") + e.what());
    } catch (...) {
        platform::log("[CrashNotifier] unknown exception while reading " + name);
    }
    return std::nullopt;
}

std::optional<CRNotice> CRNotice::noticeWithContentsOfFile(const std::string& path) {
    if (platform::pathExtension(path) != CRNotifier::kNoticeExtension) {
        platform::log("[CrashNotifier] " + path + " is not a valid notice");
        return std::nullopt;
    }
    auto data = platform::readFile(path);
    if (!data) {
        platform::log("[CrashNotifier] " + data.error().message);
        return std::nullopt;
    }
    return noticeWithData(*data, path);
}

// Absent fields become empty elements rather than being left out. Each element is filled before it
// is added to its parent, which works whether or not addChild takes a copy.
std::string CRNotice::crashXMLString() const {
    auto element = [](const std::string& name, const std::optional<std::string>& text) {
        return XMLDOMNode::elementWithName(name, text.value_or(""));
    };
    auto add = [](XMLDOMElement& parent, XMLDOMNode child) { (void)parent.addChild(child); };
    auto attribute = [](XMLDOMElement& owner, const std::string& name, const std::string& value) {
        XMLDOMNode node = XMLDOMNode::attributeWithName(name, value);
        (void)owner.addAttribute(node);
    };

    XMLDOMElement notice = XMLDOMNode::elementWithName("notice");
    attribute(notice, "version", "2.1");
    // The key is that of the running process, since the file holds none: a notice left by an
    // earlier run goes out under the present key. APIKey() takes the notifier's lock.
    add(notice, element("api-key", CRNotifier::APIKey()));

    XMLDOMElement notifier = XMLDOMNode::elementWithName("notifier");
    add(notifier, element("name", kNotifierName));
    add(notifier, element("url", kNotifierHome));
    add(notifier, element("version", CRNotifier::kNotifierVersion));
    add(notice, notifier);

    XMLDOMElement error = XMLDOMNode::elementWithName("error");
    add(error, element("class", exceptionName));
    // For a signal with an action this reads like "Segmentation fault: 0x4005d1 X::y() + 0x1a".
    add(error,
        element("message", exceptionName.value_or("(null)") + ": " + exceptionReason.value_or("(null)")));
    XMLDOMElement backtrace = XMLDOMNode::elementWithName("backtrace");
    for (const auto& frame : callStack) {
        XMLDOMElement line = XMLDOMNode::elementWithName("line");
        // A line of an unknown shape goes as it is, in place of the method.
        attribute(line, "number", frame.size() > 1 ? frame[1] : "");
        attribute(line, "file", frame.size() > 2 ? frame[2] : "");
        attribute(line, "method", frame.size() > 3 ? frame[3] : frame[0]);
        add(backtrace, line);
    }
    add(error, backtrace);
    add(notice, error);

    XMLDOMElement request = XMLDOMNode::elementWithName("request");
    add(request, XMLDOMNode::elementWithName("url"));
    // Comes from the exception dictionary, so a signal notice sends it empty.
    add(request, element("component", controller));
    add(request, element("action", action));
    XMLDOMElement cgiData = XMLDOMNode::elementWithName("cgi-data");
    for (const auto& [key, value] : environmentInfo) {
        XMLDOMElement var = XMLDOMNode::elementWithName("var", describe(value));
        attribute(var, "key", key);
        add(cgiData, var);
    }
    add(request, cgiData);
    add(notice, request);

    XMLDOMElement server = XMLDOMNode::elementWithName("server-environment");
    add(server, element("environment-name", environmentName));
    add(server, element("app-version", bundleVersion));
    add(notice, server);
    return notice.XMLString();
}

std::string CRNotice::description() const {
    // An absent string is shown as null, which keeps it apart from an empty one; the XML elements
    // do not make that difference.
    auto value = [](const std::optional<std::string>& text) {
        return text ? platform::Value(*text) : platform::Value(platform::Null{});
    };
    platform::Array frames;
    for (const auto& frame : callStack)
        frames.emplace_back(platform::Array(frame.begin(), frame.end()));
    const platform::Dictionary properties{{"environmentName", value(environmentName)},
                                          {"bundleVersion", value(bundleVersion)},
                                          {"exceptionName", value(exceptionName)},
                                          {"exceptionReason", value(exceptionReason)},
                                          {"controller", value(controller)},
                                          {"action", value(action)},
                                          {"executable", value(executable)},
                                          {"environmentInfo", environmentInfo},
                                          {"callStack", std::move(frames)},
                                          {"noticeVersion", noticeVersion}};
    char self[64];
    std::snprintf(self, sizeof self, "<CRNotice: %p>", static_cast<const void*>(this));
    return std::string(self) + " " + platform::Value(properties).description();
}
