/*
 * Reads GPX 1.1 tracks into timed location fixes and writes them back. A streaming reader walks
 * the XML and hands out one checked point per next() call; readPoint turns that point's small tree
 * into a fix, and the first error ends the read, naming the line where one is known. GpxTrack
 * keeps the points in memory, while GpxFile goes through the file once to check it and learn its
 * time span, then rewinds and streams it again. Both use the same point reader, so they accept and
 * refuse the same files.
 */
#include "platform/device/gps/GpxTrack.h"

#include "platform/foundation/FileIO.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlreader.h>
#include <memory>

namespace platform {

namespace {

// Compared as a plain string, so a root element in another GPX version's namespace is refused.
constexpr const char* kGpxNamespace = "http://www.topografix.com/GPX/1/1";

// Gives the usual "name:line: reason" form, such as walk.gpx:12: trkpt without time.
Error lineError(std::string_view name, long line, std::string_view why) {
    return Error{EINVAL, std::string(name) + ":" + std::to_string(line) + ": " + std::string(why)};
}

// An element with no namespace at all counts as GPX here, but never as one of our extensions.
// isElement is stricter and demands the namespace.
bool named(const xmlNode* node, const char* local, const char* ns) {
    if (node->type != XML_ELEMENT_NODE || std::strcmp(reinterpret_cast<const char*>(node->name), local) != 0)
        return false;
    const char* href = node->ns ? reinterpret_cast<const char*>(node->ns->href) : nullptr;
    return href ? std::strcmp(href, ns) == 0 : std::strcmp(ns, kGpxNamespace) == 0;
}

// The node's text without the white space around it: " 12.5\n" gives first 1 and last 4, so four
// characters are kept. Text of white space alone gives an empty string.
std::string textOf(const xmlNode* node) {
    xmlChar* content = xmlNodeGetContent(node);
    std::string text = content ? reinterpret_cast<const char*>(content) : "";
    // xmlNodeGetContent returns a copy that the caller owns; the std::string has its own by now.
    xmlFree(content);
    const auto first = text.find_first_not_of(" \t\r\n");
    const auto last = text.find_last_not_of(" \t\r\n");
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

// The whole text must be one finite number. from_chars ignores the locale, so a decimal point
// works everywhere, and it stops at the first character it cannot use: "12m" leaves end short of
// the text and is refused. It does accept "inf" and "nan", hence the isfinite test.
std::optional<double> number(std::string_view text) {
    double value = 0.0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// A missing attribute and an unreadable one both give none. The value is not trimmed as textOf
// does, so lat="51 " is refused.
std::optional<double> attribute(const xmlNode* node, const char* name) {
    xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    if (!value)
        return std::nullopt;
    auto parsed = number(reinterpret_cast<const char*>(value));
    xmlFree(value);
    return parsed;
}

// Reads exactly count digits from position at, or gives -1 when one is missing or no digit.
// Callers must test for that before using the value; a lower bound of 0 or 1 does it.
int digits(std::string_view text, size_t at, size_t count) {
    int value = 0;
    for (size_t i = at; i < at + count; ++i) {
        if (i >= text.size() || text[i] < '0' || text[i] > '9')
            return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// The line of the point's <time>, where a date error belongs.
long timeLine(const xmlNode* point) {
    for (const xmlNode* child = point->children; child; child = child->next)
        if (named(child, "time", kGpxNamespace))
            return xmlGetLineNo(child);
    return xmlGetLineNo(point);
}

// What a point's children said, with absent kept apart from zero: an elevation of 0 earns a
// default vertical accuracy in readPoint, a missing one does not.
struct PointFields {
    std::optional<double> elevation, time, hdop, vdop, hacc, vacc, error;
    bool timeBad = false;
};

// Files one child of a point into its field. Elements it does not know are passed over, but a
// known one with a bad value fails the whole read. When a child is repeated, the last one wins.
Expected<void> readPointChild(const xmlNode* child, PointFields& fields, std::string_view name) {
    const std::string text = textOf(child);
    auto need = [&](std::optional<double>& slot, const char* what) -> Expected<void> {
        slot = number(text);
        if (!slot)
            return lineError(name, xmlGetLineNo(child), std::string("bad ") + what + " \"" + text + "\"");
        return {};
    };
    if (named(child, "ele", kGpxNamespace))
        return need(fields.elevation, "ele");
    if (named(child, "hdop", kGpxNamespace))
        return need(fields.hdop, "hdop");
    if (named(child, "vdop", kGpxNamespace))
        return need(fields.vdop, "vdop");
    if (named(child, "time", kGpxNamespace)) {
        auto date = parseISO8601(text);
        if (!date)
            return lineError(name, xmlGetLineNo(child), "bad time \"" + text + "\"");
        // Held as seconds since the reference date, from which readPoint builds the Date again.
        fields.time = date->timeIntervalSinceReferenceDate();
        return {};
    }
    if (!named(child, "extensions", kGpxNamespace))
        return {};
    const char* ours = GpxTrack::kExtensionNamespace;
    for (const xmlNode* ext = child->children; ext; ext = ext->next) {
        const std::string extText = textOf(ext);
        // Chooses the field by name first, so that one parse and one error message serve all three
        // extensions. White space between the elements matches none and is skipped.
        std::optional<double>* slot = named(ext, "hacc", ours)    ? &fields.hacc
                                      : named(ext, "vacc", ours)  ? &fields.vacc
                                      : named(ext, "error", ours) ? &fields.error
                                                                  : nullptr;
        if (!slot)
            continue;
        *slot = number(extText);
        if (!*slot)
            return lineError(name, xmlGetLineNo(ext), "bad extension value \"" + extText + "\"");
    }
    return {};
}

Expected<GpxPoint> readPoint(const xmlNode* node, std::string_view name) {
    const long line = xmlGetLineNo(node);
    const auto lat = attribute(node, "lat");
    const auto lon = attribute(node, "lon");
    // The limits themselves are allowed. NaN cannot slip past these comparisons, because number()
    // has already refused it.
    if (!lat || !lon || std::fabs(*lat) > 90.0 || std::fabs(*lon) > 180.0)
        return lineError(name, line, "trkpt needs lat (-90..90) and lon (-180..180)");
    PointFields fields;
    for (const xmlNode* child = node->children; child; child = child->next)
        if (auto read = readPointChild(child, fields, name); !read)
            return read.error();
    // Time is required because the order check and the durations rest on it.
    if (!fields.time)
        return lineError(name, line, "trkpt without time");
    GpxPoint point;
    point.fix.coordinate = {*lat, *lon};
    point.fix.altitude = fields.elevation.value_or(0.0);
    point.fix.timestamp = Date(*fields.time);
    // A phone's receiver always states an accuracy; most programs write none, or only the
    // dilution of precision.
    if (fields.hacc)
        point.fix.horizontalAccuracy = *fields.hacc;
    else if (fields.hdop)
        point.fix.horizontalAccuracy = *fields.hdop * GpxTrack::kMetresPerDop;
    else
        point.fix.horizontalAccuracy = GpxTrack::kDefaultHorizontalAccuracy;
    // Same order of preference as the horizontal accuracy: stated, then from the dilution, then
    // the default. With no elevation either, the field keeps the value a new fix starts with.
    if (fields.vacc)
        point.fix.verticalAccuracy = *fields.vacc;
    else if (fields.vdop)
        point.fix.verticalAccuracy = *fields.vdop * GpxTrack::kMetresPerDop;
    else if (fields.elevation)
        point.fix.verticalAccuracy = GpxTrack::kDefaultVerticalAccuracy;
    if (fields.error) {
        // Tested before the cast, which would silently turn 2.5 into 2. Zero is a valid code and
        // still marks the point as an error.
        if (*fields.error < 0 || *fields.error > 1000 || *fields.error != std::floor(*fields.error))
            return lineError(name, line, "bad error code");
        point.error = static_cast<int>(*fields.error);
    }
    return point;
}

// The month must be 1 to 12, since it indexes the table; parseISO8601 tests it before calling. The
// century rule makes February 1900 have 28 days and February 2000 have 29.
int daysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
    return month == 2 && leap ? 29 : kDays[month - 1];
}

} // namespace

// A day the calendar has and an offset of whole hours and minutes under a day (the C library
// would carry 31 February into March and take any offset).
std::optional<Date> parseISO8601(std::string_view text) {
    // YYYY-MM-DDThh:mm:ss
    if (text.size() < 19 || text[4] != '-' || text[7] != '-' || (text[10] != 'T' && text[10] != 't') ||
        text[13] != ':' || text[16] != ':')
        return std::nullopt;
    std::tm tm{};
    const int year = digits(text, 0, 4), month = digits(text, 5, 2), day = digits(text, 8, 2);
    const int hour = digits(text, 11, 2), minute = digits(text, 14, 2), second = digits(text, 17, 2);
    // A second of 60 is let through for leap seconds; timegm then carries it, so 23:59:60 becomes
    // 00:00:00 of the next day.
    if (year < 0 || month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour < 0 ||
        hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 60)
        return std::nullopt;
    size_t at = 19;
    double fraction = 0.0;
    // A fraction may have any number of digits but needs at least one. The dot is passed to
    // number() too, so ".25" gives 0.25.
    if (at < text.size() && text[at] == '.') {
        size_t end = at + 1;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9')
            ++end;
        if (end == at + 1)
            return std::nullopt;
        fraction = number(text.substr(at, end - at)).value_or(0.0);
        at = end;
    }
    int offset = 0;
    if (at < text.size() && (text[at] == 'Z' || text[at] == 'z')) {
        ++at;
    } else if (at + 6 == text.size() && (text[at] == '+' || text[at] == '-') && text[at + 3] == ':') {
        const int h = digits(text, at + 1, 2), m = digits(text, at + 4, 2);
        if (h < 0 || h > 23 || m < 0 || m > 59)
            return std::nullopt;
        offset = (text[at] == '-' ? -1 : 1) * (h * 3600 + m * 60);
        at += 6;
    } else {
        // A time without a zone is refused, as it would not name one moment.
        return std::nullopt;
    }
    if (at != text.size())
        return std::nullopt;
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // timegm reads the fields as UTC whatever the machine's own zone. The offset is then
    // subtracted: 12:00:00+02:00 is 10:00:00 UTC.
    const time_t unix = timegm(&tm);
    return Date::fromUnixTime(static_cast<double>(unix) - offset + fraction);
}

// Rounded to the millisecond as a whole, so that 10.9996 s writes as 11.000 and not as 10.000: a
// track written back keeps its times in order.
std::string formatISO8601(Date date) {
    const double totalMillis = std::round(date.timeIntervalSince1970() * 1000.0);
    // Floor, not truncation, keeps the milliseconds from going negative before 1970: -0.5 s is
    // -500 ms, whole becomes -1 and millis 500, which writes as 23:59:59.500.
    const double whole = std::floor(totalMillis / 1000.0);
    const time_t seconds = static_cast<time_t>(whole);
    std::tm tm{};
    gmtime_r(&seconds, &tm);
    char buffer[96];
    const int millis = static_cast<int>(totalMillis - whole * 1000.0);
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, millis);
    return buffer;
}

namespace {

using Reader = std::unique_ptr<xmlTextReader, void (*)(xmlTextReaderPtr)>;

// No network and no entity expansion: a track file cannot reach out or balloon.
// No network and no entity expansion; line numbers past 65535 only with BIG_LINES, so errors name
// the right line of long tracks.
constexpr int kReaderOptions =
    XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_BIG_LINES;

struct FirstError {
    long line = 0;
    std::string message;
};

// Called by libxml2 while it reads, with the FirstError given at registration as context. Later
// errors are dropped, since they are often only consequences of the first.
void keepFirstError(void* context, xmlErrorPtr error) {
    auto* first = static_cast<FirstError*>(context);
    if (!error || !first->message.empty())
        return;
    first->line = error->line;
    // The parser calls a file that does not start as XML (a CSV, a sound) "empty": it is not.
    if (error->code == XML_ERR_DOCUMENT_EMPTY || error->code == XML_ERR_DOCUMENT_START) {
        first->message = "not an XML file; expected a GPX 1.1 <gpx> element";
        return;
    }
    first->message = error->message ? error->message : "not well-formed XML";
    // libxml2 ends its messages with a newline, which would break the one-line error.
    while (!first->message.empty() && (first->message.back() == '\n' || first->message.back() == ' '))
        first->message.pop_back();
}

// Matches by depth as well as name, with the root at 0, so a trkpt counts only at depth 3 and not
// somewhere inside an extension.
bool isElement(xmlTextReaderPtr reader, const char* local, int depth) {
    if (xmlTextReaderNodeType(reader) != XML_READER_TYPE_ELEMENT || xmlTextReaderDepth(reader) != depth)
        return false;
    const xmlChar* name = xmlTextReaderConstLocalName(reader);
    const xmlChar* ns = xmlTextReaderConstNamespaceUri(reader);
    return name && std::strcmp(reinterpret_cast<const char*>(name), local) == 0 &&
           (ns ? std::strcmp(reinterpret_cast<const char*>(ns), kGpxNamespace) == 0 : false);
}

} // namespace

// The file is read as a stream: only the point being read is ever built as a tree, so memory goes
// with what the caller keeps of the points, not with the size of the text.
class GpxPointReader {
public:
    GpxPointReader(Reader reader, std::string name) : m_reader(std::move(reader)), m_name(std::move(name)) {
        // The parser keeps the address of m_error, so this object must stay where it was built.
        // openPoints therefore hands it out behind a pointer.
        xmlTextReaderSetStructuredErrorHandler(m_reader.get(), keepFirstError, &m_error);
    }

    // The next point, none at the end of the file, or the first error.
    Expected<std::optional<GpxPoint>> next() {
        xmlTextReaderPtr reader = m_reader.get();
        int status = 0;
        // Read gives 1 for a node, 0 at the end and -1 on failure; status carries that past the
        // loop. End tags are nodes of their own and fall to the type test below.
        while ((status = xmlTextReaderRead(reader)) == 1) {
            if (xmlTextReaderNodeType(reader) != XML_READER_TYPE_ELEMENT)
                continue;
            const int depth = xmlTextReaderDepth(reader);
            // The first element met is the root. It is checked once, and m_sawRoot lasts across
            // calls, so later calls carry on from where the reader stands.
            if (!m_sawRoot) {
                if (!isElement(reader, "gpx", 0)) {
                    const xmlNode* root = xmlTextReaderCurrentNode(reader);
                    return lineError(m_name,
                                     root ? xmlGetLineNo(root) : xmlTextReaderGetParserLineNumber(reader),
                                     "expected a GPX 1.1 <gpx> element");
                }
                m_sawRoot = true;
                if (const xmlNode* root = xmlTextReaderCurrentNode(reader))
                    m_rootLine = xmlGetLineNo(root);
                continue;
            }
            // Only trk > trkseg > trkpt is looked into; anything else is passed over whole.
            const bool into = isElement(reader, "trk", 1) || isElement(reader, "trkseg", 2);
            if (into)
                continue;
            if (isElement(reader, "rte", 1))
                m_sawRoute = true;
            else if (isElement(reader, "wpt", 1))
                m_sawWaypoint = true;
            if (!isElement(reader, "trkpt", 3)) {
                if (depth <= 3 && xmlTextReaderNext(reader) != 1) {
                    status = -1;
                    break;
                }
                continue;
            }
            // Builds the tree of this one point. It belongs to the reader and lasts only until the
            // next read, so readPoint copies out what it needs. The next call walks over the
            // point's children, which lie at depth 4 or more and match nothing.
            const xmlNode* node = xmlTextReaderExpand(reader);
            if (!node) {
                status = -1;
                break;
            }
            auto point = readPoint(node, m_name);
            if (!point)
                return point.error();
            // Equal times are allowed; only a step backwards is an error. The check runs across
            // segments and tracks too, as m_last is not reset between them.
            if (m_last && point->fix.timestamp < *m_last)
                return lineError(m_name, timeLine(node), "time goes back");
            m_last = point->fix.timestamp;
            return std::optional<GpxPoint>(std::move(point.value()));
        }
        // Parser errors come before the tests below, so a file cut off before its first point is
        // reported as broken XML and not as a track without points.
        if (status != 0 || !m_error.message.empty())
            return lineError(m_name, m_error.line ? m_error.line : xmlTextReaderGetParserLineNumber(reader),
                             m_error.message.empty() ? "not well-formed XML" : m_error.message);
        if (!m_sawRoot)
            return lineError(m_name, 1, "expected a GPX 1.1 <gpx> element");
        // A file with nothing to replay would run as if no track were given.
        if (!m_last)
            return noTrackPoints();
        // An empty optional is the normal end, reached only after at least one point was returned.
        return std::optional<GpxPoint>();
    }

private:
    // Says what the file holds instead, if that was seen. A route is named before waypoints when
    // both are there.
    Error noTrackPoints() const {
        const char* held = m_sawRoute      ? "; it holds a route (<rte>), which is no recorded track"
                           : m_sawWaypoint ? "; it holds only waypoints (<wpt>), which are no recorded track"
                                           : "";
        return lineError(m_name, m_rootLine,
                         std::string("no track points (<trk><trkseg><trkpt> with a <time>)") + held);
    }

    Reader m_reader;
    std::string m_name;
    FirstError m_error;
    bool m_sawRoot = false;
    long m_rootLine = 1;
    bool m_sawRoute = false;
    bool m_sawWaypoint = false;
    // The time of the last point returned. While unset it also tells that no point has been found.
    std::optional<Date> m_last;
};

namespace {

// Collects the points until the reader ends. Separate tracks and segments are joined into one
// list, and an error discards what was gathered.
Expected<GpxTrack> readStream(GpxPointReader& points) {
    GpxTrack track;
    for (;;) {
        auto point = points.next();
        if (!point)
            return point.error();
        if (!*point)
            return track;
        track.points.push_back(std::move(**point));
    }
}

// True for empty text as well.
bool blank(std::string_view text) {
    return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

// The parser calls a file with nothing but white space in it "extra content at the end of the
// document"; it is said plainly instead.
Error emptyTrack(const std::string& name) {
    return lineError(name, 1, "the file is empty; expected a GPX 1.1 <gpx> element");
}

// A reader over a file, or the error that it cannot be read.
Expected<std::unique_ptr<GpxPointReader>> openPoints(const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        // errno is taken at once, before the logging call could change it.
        const Error error{errno, path + ": " + std::strerror(errno)};
        warn("Could not read the GPX track " + error.message);
        return error;
    }
    char chunk[4096];
    bool empty = true;
    // Reads only up to the first chunk with something in it, so a normal file costs one read here.
    // The parser then opens the path afresh.
    for (size_t got; empty && (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;)
        empty = blank(std::string_view(chunk, got));
    empty = empty && !std::ferror(file); // a folder, say: the parser names that
    std::fclose(file);
    if (empty)
        return emptyTrack(path);
    Reader reader(xmlReaderForFile(path.c_str(), nullptr, kReaderOptions), xmlFreeTextReader);
    if (!reader)
        return Error{EIO, "could not open the GPX track " + path};
    return std::make_unique<GpxPointReader>(std::move(reader), path);
}

} // namespace

Expected<GpxTrack> GpxTrack::read(const std::string& path) {
    auto points = openPoints(path);
    if (!points)
        return points.error();
    return readStream(**points);
}

// The name serves error messages and the parser's document address; no file of that name is
// opened. The text need only live for this call, as all points are read before it returns.
Expected<GpxTrack> GpxTrack::parse(std::string_view xml, std::string_view name) {
    const std::string url(name);
    if (blank(xml))
        return emptyTrack(url);
    Reader reader(
        xmlReaderForMemory(xml.data(), static_cast<int>(xml.size()), url.c_str(), nullptr, kReaderOptions),
        xmlFreeTextReader);
    if (!reader)
        return Error{ENOMEM, "no memory for the XML parser"};
    GpxPointReader points(std::move(reader), url);
    return readStream(points);
}

// Defaulted here, where GpxPointReader is a complete type and can be destroyed.
GpxFile::GpxFile(GpxFile&&) noexcept = default;
GpxFile& GpxFile::operator=(GpxFile&&) noexcept = default;
GpxFile::~GpxFile() = default;

// The first pass keeps only the count and the first and last times, so a long track costs little
// memory. An error anywhere in the file shows up now, before playback begins.
Expected<GpxFile> GpxFile::open(const std::string& path) {
    GpxFile file;
    file.m_path = path;
    auto points = openPoints(path);
    if (!points)
        return points.error();
    for (;;) {
        auto point = (*points)->next();
        if (!point)
            return point.error();
        if (!*point)
            break;
        if (file.m_count++ == 0)
            file.m_first = (*point)->fix.timestamp;
        file.m_last = (*point)->fix.timestamp;
    }
    // The first pass has used up its reader, so next() needs a new one to start from the first
    // point.
    if (auto rewound = file.rewind(); !rewound)
        return rewound.error();
    return file;
}

double GpxFile::duration() const {
    return m_count == 0 ? 0.0 : m_last.timeIntervalSince(m_first);
}

// Opens a new reader, since the stream only goes forward. If that fails, the old reader and its
// position are kept.
Expected<void> GpxFile::rewind() {
    auto points = openPoints(m_path);
    if (!points)
        return points.error();
    m_points = std::move(points.value());
    return {};
}

Expected<std::optional<GpxPoint>> GpxFile::next() {
    // Without a reader this looks the same as the end of the track.
    if (!m_points)
        return std::optional<GpxPoint>();
    return m_points->next();
}

double GpxTrack::duration() const {
    return points.empty() ? 0.0 : points.back().fix.timestamp.timeIntervalSince(points.front().fix.timestamp);
}

// Writes all points as one segment. Elevation is always written, so a point that had none reads
// back with altitude 0.
std::string GpxTrack::toGPX() const {
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<gpx version=\"1.1\" creator=\"zirezudiz-gpxgen\" xmlns=\"http://www.topografix.com/GPX/1/1\" "
        "xmlns:zz=\"";
    out += kExtensionNamespace;
    out += "\">\n<trk><trkseg>\n";
    // Formatted to any length: an altitude or accuracy of 1e300 from another program's track is
    // 300 digits, which a fixed buffer would cut into a file that no longer reads.
    for (const GpxPoint& point : points) {
        const Location& fix = point.fix;
        out +=
            format("<trkpt lat=\"%.8f\" lon=\"%.8f\"><ele>%.1f</ele><time>%s</time>", fix.coordinate.latitude,
                   fix.coordinate.longitude, fix.altitude, formatISO8601(fix.timestamp));
        out += "<extensions>";
        // A point with an error code carries no accuracies, so it reads back with the default
        // ones.
        if (point.error)
            out += "<zz:error>" + std::to_string(*point.error) + "</zz:error>";
        else
            out += format("<zz:hacc>%.1f</zz:hacc><zz:vacc>%.1f</zz:vacc>", fix.horizontalAccuracy,
                          fix.verticalAccuracy);
        out += "</extensions></trkpt>\n";
    }
    out += "</trkseg></trk>\n</gpx>\n";
    return out;
}

Expected<void> GpxTrack::write(const std::string& path) const {
    return writeOutputFile(path, toGPX());
}

} // namespace platform
