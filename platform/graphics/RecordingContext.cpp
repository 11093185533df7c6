/*
 * Turns each drawing call into a line of text and appends it to a list in call order. Calls go
 * through record(), which writes the name, then the numbers, then an optional word or text, except
 * addPath, which builds its line itself. State calls are only written down too: restoreState
 * undoes nothing, and no transform or clip alters the coordinates recorded after it.
 */
#include "platform/graphics/RecordingContext.h"

#include "platform/graphics/Image.h"

#include <cstdio>

namespace platform {

namespace {

void appendNumber(std::string& out, double v) {
    char buffer[32];
    // Six significant digits are kept, so 0.1 + 0.2 is written as 0.3 and 1234567 as 1.23457e+06;
    // values that differ only beyond that give the same text. Each number brings its own leading
    // space.
    std::snprintf(buffer, sizeof buffer, " %g", v == 0.0 ? 0.0 : v); // no "-0"
    out += buffer;
}

const char* name(LineCap cap) {
    return cap == LineCap::Round ? "round" : cap == LineCap::Square ? "square" : "butt";
}

const char* name(LineJoin join) {
    return join == LineJoin::Round ? "round" : join == LineJoin::Bevel ? "bevel" : "miter";
}

const char* name(TextAlignment alignment) {
    return alignment == TextAlignment::Center  ? "center"
           : alignment == TextAlignment::Right ? "right"
                                               : "left";
}

} // namespace

std::vector<std::string> RecordingContext::callsNamed(std::string_view wanted) const {
    std::vector<std::string> out;
    for (const auto& call : m_calls) {
        // Without a space, find gives npos and substr takes the whole line, as for "fillPath".
        // Comparing the whole word keeps "setLine" from matching "setLineCap round".
        std::string_view first = std::string_view(call).substr(0, call.find(' '));
        if (first == wanted)
            out.push_back(call);
    }
    return out;
}

void RecordingContext::record(std::string_view callName, std::initializer_list<double> numbers,
                              std::string_view tail) {
    std::string line(callName);
    for (double v : numbers)
        appendNumber(line, v);
    // An empty tail adds no trailing space, so translate(3, -4) becomes exactly "translate 3 -4".
    if (!tail.empty()) {
        line += ' ';
        line += tail;
    }
    m_calls.push_back(std::move(line));
}

void RecordingContext::saveState() {
    record("saveState", {});
}
void RecordingContext::restoreState() {
    record("restoreState", {});
}
void RecordingContext::translate(double dx, double dy) {
    record("translate", {dx, dy});
}
void RecordingContext::rotate(double radians) {
    record("rotate", {radians});
}
void RecordingContext::setAlpha(double alpha) {
    record("setAlpha", {alpha});
}
void RecordingContext::clipToRect(const Rect& r) {
    record("clipToRect", {r.x(), r.y(), r.width(), r.height()});
}

void RecordingContext::setFillColor(const Color& c) {
    record("setFillColor", {c.red, c.green, c.blue, c.alpha});
}
void RecordingContext::setStrokeColor(const Color& c) {
    record("setStrokeColor", {c.red, c.green, c.blue, c.alpha});
}
void RecordingContext::setLineWidth(double width) {
    record("setLineWidth", {width});
}
void RecordingContext::setLineCap(LineCap cap) {
    record("setLineCap", {}, name(cap));
}
void RecordingContext::setLineJoin(LineJoin join) {
    record("setLineJoin", {}, name(join));
}
void RecordingContext::setShouldAntialias(bool antialias) {
    record("setShouldAntialias", {}, antialias ? "on" : "off");
}
void RecordingContext::setShadow(Size offset, double blur, const Color& c) {
    record("setShadow", {offset.width, offset.height, blur, c.red, c.green, c.blue, c.alpha});
}

void RecordingContext::fillRect(const Rect& r) {
    record("fillRect", {r.x(), r.y(), r.width(), r.height()});
}
void RecordingContext::strokeRect(const Rect& r) {
    record("strokeRect", {r.x(), r.y(), r.width(), r.height()});
}

void RecordingContext::beginPath() {
    record("beginPath", {});
}
void RecordingContext::moveTo(double x, double y) {
    record("moveTo", {x, y});
}
void RecordingContext::lineTo(double x, double y) {
    record("lineTo", {x, y});
}
void RecordingContext::addArc(double cx, double cy, double radius, double startAngle, double endAngle,
                              bool clockwise) {
    record("addArc", {cx, cy, radius, startAngle, endAngle}, clockwise ? "cw" : "ccw");
}
void RecordingContext::closePath() {
    record("closePath", {});
}

void RecordingContext::addPath(const Path& path) {
    // Built by hand because letters and numbers alternate, which record() cannot express. An empty
    // path gives just "addPath".
    std::string line = "addPath";
    for (const auto& e : path.elements()) {
        // There is no default: a new Kind needs its own case here, or its elements leave no trace
        // in the line.
        switch (e.kind) {
        case Path::Kind::MoveTo:
            line += " M";
            appendNumber(line, e.point.x);
            appendNumber(line, e.point.y);
            break;
        case Path::Kind::LineTo:
            line += " L";
            appendNumber(line, e.point.x);
            appendNumber(line, e.point.y);
            break;
        case Path::Kind::Arc:
            line += " A";
            for (double v : {e.point.x, e.point.y, e.radius, e.startAngle, e.endAngle})
                appendNumber(line, v);
            line += e.clockwise ? " cw" : " ccw";
            break;
        case Path::Kind::Close:
            line += " Z";
            break;
        }
    }
    m_calls.push_back(std::move(line));
}

void RecordingContext::fillPath() {
    record("fillPath", {});
}
void RecordingContext::strokePath() {
    record("strokePath", {});
}

void RecordingContext::drawText(std::string_view text, const Rect& r, const Font& font,
                                TextAlignment alignment) {
    // The weight word carries its own space. "Hi" in bold 12, centred in a 100 by 20 rectangle at
    // the origin, gives: drawText 0 0 100 20 12 bold center "Hi". The text is copied as it is, so
    // quotes and line feeds in it stay unescaped.
    std::string tail = font.weight == FontWeight::Bold ? "bold " : "regular ";
    tail += name(alignment);
    tail += " \"";
    tail += text;
    tail += '"';
    record("drawText", {r.x(), r.y(), r.width(), r.height(), font.size}, tail);
}

// The image is known only by its name: its pixels and size are not recorded, and with an empty
// name the line ends after the rectangle.
void RecordingContext::drawImage(const Image& image, const Rect& r) {
    record("drawImage", {r.x(), r.y(), r.width(), r.height()}, image.name());
}

} // namespace platform
