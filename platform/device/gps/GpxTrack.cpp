#include "platform/device/gps/GpxTrack.h"

#include "platform/foundation/FileIO.h"
#include "platform/foundation/Log.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <memory>

namespace platform {

namespace {

constexpr const char* kGpxNamespace = "http://www.topografix.com/GPX/1/1";

Error lineError(std::string_view name, long line, std::string_view why) {
    return Error{EINVAL, std::string(name) + ":" + std::to_string(line) + ": " + std::string(why)};
}

bool named(const xmlNode* node, const char* local, const char* ns) {
    if (node->type != XML_ELEMENT_NODE || std::strcmp(reinterpret_cast<const char*>(node->name), local) != 0)
        return false;
    const char* href = node->ns ? reinterpret_cast<const char*>(node->ns->href) : nullptr;
    return href ? std::strcmp(href, ns) == 0 : std::strcmp(ns, kGpxNamespace) == 0;
}

std::string textOf(const xmlNode* node) {
    xmlChar* content = xmlNodeGetContent(node);
    std::string text = content ? reinterpret_cast<const char*>(content) : "";
    xmlFree(content);
    const auto first = text.find_first_not_of(" \t\r\n");
    const auto last = text.find_last_not_of(" \t\r\n");
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

std::optional<double> number(std::string_view text) {
    double value = 0.0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<double> attribute(const xmlNode* node, const char* name) {
    xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    if (!value)
        return std::nullopt;
    auto parsed = number(reinterpret_cast<const char*>(value));
    xmlFree(value);
    return parsed;
}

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

struct PointFields {
    std::optional<double> elevation, time, hdop, vdop, hacc, vacc, error;
    bool timeBad = false;
};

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
        fields.time = date->timeIntervalSinceReferenceDate();
        return {};
    }
    if (!named(child, "extensions", kGpxNamespace))
        return {};
    const char* ours = GpxTrack::kExtensionNamespace;
    for (const xmlNode* ext = child->children; ext; ext = ext->next) {
        const std::string extText = textOf(ext);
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
    if (!lat || !lon || std::fabs(*lat) > 90.0 || std::fabs(*lon) > 180.0)
        return lineError(name, line, "trkpt needs lat (-90..90) and lon (-180..180)");
    PointFields fields;
    for (const xmlNode* child = node->children; child; child = child->next)
        if (auto read = readPointChild(child, fields, name); !read)
            return read.error();
    if (!fields.time)
        return lineError(name, line, "trkpt without time");
    GpxPoint point;
    point.fix.coordinate = {*lat, *lon};
    point.fix.altitude = fields.elevation.value_or(0.0);
    point.fix.timestamp = Date(*fields.time);
    if (fields.hacc)
        point.fix.horizontalAccuracy = *fields.hacc;
    else if (fields.hdop)
        point.fix.horizontalAccuracy = *fields.hdop * GpxTrack::kMetresPerDop;
    if (fields.vacc)
        point.fix.verticalAccuracy = *fields.vacc;
    else if (fields.vdop)
        point.fix.verticalAccuracy = *fields.vdop * GpxTrack::kMetresPerDop;
    if (fields.error) {
        if (*fields.error < 0 || *fields.error > 1000 || *fields.error != std::floor(*fields.error))
            return lineError(name, line, "bad error code");
        point.error = static_cast<int>(*fields.error);
    }
    return point;
}

} // namespace

std::optional<Date> parseISO8601(std::string_view text) {
    // YYYY-MM-DDThh:mm:ss
    if (text.size() < 19 || text[4] != '-' || text[7] != '-' || (text[10] != 'T' && text[10] != 't') ||
        text[13] != ':' || text[16] != ':')
        return std::nullopt;
    std::tm tm{};
    const int year = digits(text, 0, 4), month = digits(text, 5, 2), day = digits(text, 8, 2);
    const int hour = digits(text, 11, 2), minute = digits(text, 14, 2), second = digits(text, 17, 2);
    if (year < 0 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 || minute < 0 ||
        minute > 59 || second < 0 || second > 60)
        return std::nullopt;
    size_t at = 19;
    double fraction = 0.0;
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
        if (h < 0 || m < 0)
            return std::nullopt;
        offset = (text[at] == '-' ? -1 : 1) * (h * 3600 + m * 60);
        at += 6;
    } else {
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
    const time_t unix = timegm(&tm);
    return Date::fromUnixTime(static_cast<double>(unix) - offset + fraction);
}

std::string formatISO8601(Date date) {
    const double unix = date.timeIntervalSince1970();
    const double whole = std::floor(unix);
    const time_t seconds = static_cast<time_t>(whole);
    std::tm tm{};
    gmtime_r(&seconds, &tm);
    char buffer[96];
    const int millis = static_cast<int>(std::lround((unix - whole) * 1000.0)) % 1000;
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, millis);
    return buffer;
}

Expected<GpxTrack> GpxTrack::read(const std::string& path) {
    auto data = readFile(path);
    if (!data) {
        log("Could not read the GPX track " + path + ": " + data.error().message);
        return data.error();
    }
    const auto& bytes = data.value();
    return parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), path);
}

Expected<GpxTrack> GpxTrack::parse(std::string_view xml, std::string_view name) {
    std::unique_ptr<xmlParserCtxt, void (*)(xmlParserCtxtPtr)> context(xmlNewParserCtxt(), xmlFreeParserCtxt);
    if (!context)
        return Error{ENOMEM, "no memory for the XML parser"};
    // No network and no entity expansion: a track file cannot reach out or balloon.
    // Line numbers past 65535 only with BIG_LINES: errors must name the right line of long tracks.
    const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_BIG_LINES;
    std::unique_ptr<xmlDoc, void (*)(xmlDocPtr)> doc(
        xmlCtxtReadMemory(context.get(), xml.data(), static_cast<int>(xml.size()), nullptr, nullptr, options),
        xmlFreeDoc);
    if (!doc) {
        const xmlError* error = xmlCtxtGetLastError(context.get());
        const long line = error ? error->line : 1;
        std::string why = error && error->message ? error->message : "not well-formed XML";
        while (!why.empty() && (why.back() == '\n' || why.back() == ' '))
            why.pop_back();
        return lineError(name, line, why);
    }
    const xmlNode* root = xmlDocGetRootElement(doc.get());
    if (!root || !named(root, "gpx", kGpxNamespace))
        return lineError(name, root ? xmlGetLineNo(root) : 1, "expected a GPX 1.1 <gpx> element");
    GpxTrack track;
    for (const xmlNode* trk = root->children; trk; trk = trk->next) {
        if (!named(trk, "trk", kGpxNamespace))
            continue;
        for (const xmlNode* seg = trk->children; seg; seg = seg->next) {
            if (!named(seg, "trkseg", kGpxNamespace))
                continue;
            for (const xmlNode* pt = seg->children; pt; pt = pt->next) {
                if (!named(pt, "trkpt", kGpxNamespace))
                    continue;
                auto point = readPoint(pt, name);
                if (!point)
                    return point.error();
                if (!track.points.empty() && point->fix.timestamp < track.points.back().fix.timestamp)
                    return lineError(name, timeLine(pt), "time goes back");
                track.points.push_back(std::move(point.value()));
            }
        }
    }
    return track;
}

double GpxTrack::duration() const {
    return points.empty() ? 0.0 : points.back().fix.timestamp.timeIntervalSince(points.front().fix.timestamp);
}

std::string GpxTrack::toGPX() const {
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<gpx version=\"1.1\" creator=\"zirezudiz-gpxgen\" xmlns=\"http://www.topografix.com/GPX/1/1\" "
        "xmlns:zz=\"";
    out += kExtensionNamespace;
    out += "\">\n<trk><trkseg>\n";
    char buffer[256];
    for (const GpxPoint& point : points) {
        const Location& fix = point.fix;
        std::snprintf(buffer, sizeof buffer,
                      "<trkpt lat=\"%.8f\" lon=\"%.8f\"><ele>%.1f</ele><time>%s</time>",
                      fix.coordinate.latitude, fix.coordinate.longitude, fix.altitude,
                      formatISO8601(fix.timestamp).c_str());
        out += buffer;
        out += "<extensions>";
        if (point.error) {
            out += "<zz:error>" + std::to_string(*point.error) + "</zz:error>";
        } else {
            std::snprintf(buffer, sizeof buffer, "<zz:hacc>%.1f</zz:hacc><zz:vacc>%.1f</zz:vacc>",
                          fix.horizontalAccuracy, fix.verticalAccuracy);
            out += buffer;
        }
        out += "</extensions></trkpt>\n";
    }
    out += "</trkseg></trk>\n</gpx>\n";
    return out;
}

Expected<void> GpxTrack::write(const std::string& path) const {
    auto written = writeFileAtomically(path, toGPX());
    if (!written)
        log("Could not write the GPX track " + path + ": " + written.error().message);
    return written;
}

} // namespace platform
