/*
 * Reads a small part of CSS and finds the declarations that apply to an element.
 * StyleSheet::parse() strips comments, cuts the text into selectors and blocks and keeps the rules
 * in source order; declarationsFor() returns the declarations of the matching rules, weakest
 * first, so a caller that applies them in turn ends with the strongest. The value parsers return
 * nothing for text they cannot read, which lets the caller keep the value it had. Parsed gradients
 * have their stops in rising order, and colorAt() relies on that.
 */
#include "platform/web/StyleSheet.h"

#include "platform/web/HTMLLayout.h"
#include "platform/web/WebText.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

namespace platform {

namespace {

// No page needs more; a bigger value is a slip or an attack on the drawing loops.
constexpr double kMaxLength = 100000;

using webtext::lower;
using webtext::trim;

// A comment becomes a space, so that the words on either side of it do not run together. One that
// is never closed swallows the rest of the text.
std::string withoutComments(std::string_view css) {
    std::string out;
    out.reserve(css.size());
    for (size_t i = 0; i < css.size();) {
        if (css.compare(i, 2, "/*") == 0) {
            size_t end = css.find("*/", i + 2);
            i = end == std::string_view::npos ? css.size() : end + 2;
            out += ' ';
            continue;
        }
        out += css[i++];
    }
    return out;
}

// Splits at `separator` outside parentheses.
std::vector<std::string_view> splitTopLevel(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    // Only an opened parenthesis can be closed, so a stray ")" does not take the depth below 0.
    // "a(1,2),b" splits at commas into "a(1,2)" and "b".
    int depth = 0;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '(')
            ++depth;
        else if (text[i] == ')' && depth > 0)
            --depth;
        else if (text[i] == separator && depth == 0) {
            parts.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    // The last piece is added even when it is empty, so there is at least one part, and
    // linearGradient() can read parts[0] unchecked. The parts are views into `text` and must not
    // outlive it.
    parts.push_back(text.substr(start));
    return parts;
}

// Without the cast a byte above 127 could reach isalnum as a negative value, which is undefined.
bool isNameChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
}

bool isName(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), isNameChar);
}

// The whole text has to be one finite number: "12abc" is refused because reading stops before the
// end, and "inf" although from_chars can read it.
std::optional<double> number(std::string_view text) {
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// "40%" as 0.4, clamped to the box.
std::optional<double> percentage(std::string_view text) {
    text = trim(text);
    if (text.empty() || text.back() != '%')
        return std::nullopt;
    auto value = number(text.substr(0, text.size() - 1));
    if (!value)
        return std::nullopt;
    return std::clamp(*value / 100.0, 0.0, 1.0);
}

// The inside of "name(...)" when `value` is exactly that call.
std::optional<std::string_view> callArguments(std::string_view value, std::string_view name) {
    value = trim(value);
    // The size test comes first, as it makes sure that there is a character after the name to look
    // at. `name` must be in lower case.
    if (value.size() < name.size() + 2 || lower(value.substr(0, name.size())) != name ||
        value[name.size()] != '(' || value.back() != ')')
        return std::nullopt;
    // For "from(#fff)" and "from" this takes 10 - 4 - 2 = 4 characters from position 5, "#fff".
    return value.substr(name.size() + 1, value.size() - name.size() - 2);
}

// "#abc 40%" or "#abc"; a missing place stays NaN until the stops are spread.
std::optional<CSSGradient::Stop> colourStop(std::string_view text) {
    text = trim(text);
    // The last blank parts the colour from its place; without one the whole text is the colour.
    size_t space = text.find_last_of(" \t\n");
    std::string_view colour = text, place;
    if (space != std::string_view::npos) {
        colour = trim(text.substr(0, space));
        place = trim(text.substr(space + 1));
    }
    auto parsed = parseHTMLColor(colour);
    if (!parsed)
        return std::nullopt;
    if (place.empty())
        return CSSGradient::Stop{std::nan(""), *parsed};
    auto at = percentage(place);
    // A place in another unit, such as "20px", makes the stop unreadable, and linearGradient()
    // then gives up the whole gradient.
    if (!at)
        return std::nullopt;
    return CSSGradient::Stop{*at, *parsed};
}

// Places every stop: the first at 0 and the last at 1 when unplaced, the others spread evenly
// between their placed neighbours, and none before the one above it.
std::optional<CSSGradient> placed(std::vector<CSSGradient::Stop> stops) {
    if (stops.size() < 2)
        return std::nullopt;
    if (std::isnan(stops.front().at))
        stops.front().at = 0;
    if (std::isnan(stops.back().at))
        stops.back().at = 1;
    for (size_t i = 1; i + 1 < stops.size(); ++i) {
        if (!std::isnan(stops[i].at))
            continue;
        // The search ends at the latest at the last stop, which was placed above. The stop before
        // i has a place too, because the loop fills them from the front.
        size_t next = i;
        while (std::isnan(stops[next].at))
            ++next;
        // With places 0, NaN, NaN, 1 and i = 1, `next` is 3 and the step (1 - 0) / 3, so the two
        // gaps become 1/3 and 2/3.
        double from = stops[i - 1].at, step = (stops[next].at - from) / static_cast<double>(next - i + 1);
        for (size_t k = i; k < next; ++k)
            stops[k].at = from + step * static_cast<double>(k - i + 1);
    }
    // Places of 0.6 and then 0.3 become 0.6 and 0.6.
    for (size_t i = 1; i < stops.size(); ++i)
        stops[i].at = std::max(stops[i].at, stops[i - 1].at);
    return CSSGradient{std::move(stops)};
}

// Reads the form "linear, left top, left bottom, from(#fff), color-stop(50%, #888), to(#000)".
// Other kinds and directions are refused.
std::optional<CSSGradient> webkitGradient(std::string_view arguments) {
    auto parts = splitTopLevel(arguments, ',');
    if (parts.size() < 3 || lower(trim(parts[0])) != "linear" || lower(trim(parts[1])) != "left top" ||
        lower(trim(parts[2])) != "left bottom")
        return std::nullopt;
    std::vector<CSSGradient::Stop> stops;
    for (size_t i = 3; i < parts.size(); ++i) {
        std::string_view part = trim(parts[i]);
        std::optional<double> at;
        std::string_view colour;
        if (auto inside = callArguments(part, "color-stop")) {
            auto pair = splitTopLevel(*inside, ',');
            if (pair.size() != 2)
                return std::nullopt;
            // A place may be written as "50%" or as 0.5; the plain number counts only when the
            // percentage could not be read.
            at = percentage(pair[0]);
            if (auto fraction = number(trim(pair[0])); !at && fraction)
                at = std::clamp(*fraction, 0.0, 1.0);
            colour = pair[1];
        } else if (auto from = callArguments(part, "from")) {
            at = 0.0;
            colour = *from;
        } else if (auto to = callArguments(part, "to")) {
            at = 1.0;
            colour = *to;
        }
        // A part that is none of the three forms leaves `at` unset and so refuses the gradient.
        auto parsed = parseHTMLColor(trim(colour));
        if (!at || !parsed)
            return std::nullopt;
        stops.push_back({*at, *parsed});
    }
    // This form lets to() stand before a color-stop(), so the stops are put in order of place. The
    // stable sort keeps the written order at equal places, where a hard edge between two colours
    // depends on it.
    std::stable_sort(stops.begin(), stops.end(), [](const auto& a, const auto& b) { return a.at < b.at; });
    return placed(std::move(stops));
}

// The stops of a linear gradient whose first argument may name the direction.
std::optional<CSSGradient> linearGradient(std::string_view arguments, bool prefixed) {
    auto parts = splitTopLevel(arguments, ',');
    size_t first = 0;
    std::string direction = lower(trim(parts[0]));
    // Both syntaxes mean the same direction: the prefixed one names the side where the gradient
    // starts, the standard one where it leads.
    bool downwards = prefixed ? direction == "top" : direction == "to bottom" || direction == "180deg";
    // A direction uses up the first argument. Without one, that argument has to be a colour or a
    // stop itself, so "45deg" refuses the gradient.
    if (downwards)
        first = 1;
    else if (!parseHTMLColor(trim(parts[0])) && !colourStop(parts[0]))
        return std::nullopt; // another direction
    std::vector<CSSGradient::Stop> stops;
    for (size_t i = first; i < parts.size(); ++i) {
        auto stop = colourStop(parts[i]);
        if (!stop)
            return std::nullopt;
        stops.push_back(*stop);
    }
    return placed(std::move(stops));
}

} // namespace

// "h1" weighs 1, ".a" 10 and "h1.a" 11. A bare "*" weighs 0 and still matches, because
// declarationsFor() uses -1 for no match.
int StyleSheet::Selector::specificity() const {
    return (id.empty() ? 0 : 100) + (className.empty() ? 0 : 10) + (element.empty() ? 0 : 1);
}

StyleSheet StyleSheet::parse(std::string_view text) {
    StyleSheet sheet;
    // The views below point into this string, so it has to last for the whole loop; what goes into
    // a rule is copied.
    const std::string css = withoutComments(text);
    size_t i = 0;
    while (i < css.size()) {
        size_t open = css.find_first_of("{;}", i);
        if (open == std::string::npos)
            break;
        std::string_view prelude = trim(std::string_view(css).substr(i, open - i));
        if (css[open] != '{') {
            i = open + 1; // "@import ...;" or a stray token
            continue;
        }
        // The block's end, nested blocks (an @media's rules) included.
        size_t close = open + 1;
        for (int depth = 1; close < css.size(); ++close) {
            if (css[close] == '{')
                ++depth;
            else if (css[close] == '}' && --depth == 0)
                break;
        }
        // In a block that is never closed, `close` has run to the end of the text, and the rest of
        // the sheet counts as the block.
        std::string_view block =
            std::string_view(css).substr(open + 1, std::min(close, css.size()) - open - 1);
        i = close + 1;
        // The block was already stepped over as a whole, so the rules inside an @media are not
        // read.
        if (prelude.empty() || prelude.front() == '@')
            continue;
        Rule rule;
        // One unreadable selector drops the whole rule, along with the readable ones in the same
        // list.
        bool readable = true;
        for (std::string_view part : splitTopLevel(prelude, ',')) {
            part = trim(part);
            Selector selector;
            // "h1.big" gives the type "h1" and the class "big". "div p", "a:hover" and "a.b.c" are
            // refused, since a blank, a colon and a second dot are not name characters.
            size_t mark = part.find_first_of("#.");
            std::string_view type = part.substr(0, mark);
            if (type == "*")
                type = {};
            if (!type.empty() && !isName(type))
                readable = false;
            selector.element = lower(type);
            if (mark != std::string_view::npos) {
                std::string_view name = part.substr(mark + 1);
                if (!isName(name))
                    readable = false;
                (part[mark] == '#' ? selector.id : selector.className) = std::string(name);
            } else if (type.empty() && part != "*") {
                // An empty part, as a trailing comma leaves it, names nothing and makes the list
                // unreadable.
                readable = false;
            }
            rule.selectors.push_back(std::move(selector));
        }
        if (!readable)
            continue;
        rule.declarations = parseCSSDeclarations(block);
        sheet.m_rules.push_back(std::move(rule));
    }
    return sheet;
}

// The new rules go behind the present ones, so at equal specificity the sheet appended later wins.
void StyleSheet::append(StyleSheet other) {
    for (Rule& rule : other.m_rules)
        m_rules.push_back(std::move(rule));
}

std::vector<CSSDeclaration> StyleSheet::declarationsFor(std::string_view element, std::string_view id,
                                                        std::string_view classes) const {
    // Compares whole names and minds their case: "big" is not found in "bigger Big".
    auto hasClass = [&](const std::string& name) {
        for (size_t i = 0; i < classes.size();) {
            size_t end = classes.find_first_of(" \t\n\r\f", i);
            if (end == std::string_view::npos)
                end = classes.size();
            if (classes.substr(i, end - i) == name)
                return true;
            i = end + 1;
        }
        return false;
    };
    struct Match {
        int specificity;
        size_t rule;
    };
    std::vector<Match> matches;
    const std::string type = lower(element);
    for (size_t r = 0; r < m_rules.size(); ++r) {
        // A rule counts once, with the weight of its strongest matching selector, however many of
        // them match.
        int best = -1;
        for (const Selector& s : m_rules[r].selectors) {
            if ((!s.element.empty() && s.element != type) || (!s.id.empty() && s.id != id) ||
                (!s.className.empty() && !hasClass(s.className)))
                continue;
            best = std::max(best, s.specificity());
        }
        if (best >= 0)
            matches.push_back({best, r});
    }
    // The stable sort leaves rules of equal weight in source order, so the later one comes last,
    // where it wins.
    std::stable_sort(matches.begin(), matches.end(),
                     [](const Match& a, const Match& b) { return a.specificity < b.specificity; });
    std::vector<CSSDeclaration> out;
    for (const Match& m : matches)
        out.insert(out.end(), m_rules[m.rule].declarations.begin(), m_rules[m.rule].declarations.end());
    return out;
}

std::vector<CSSDeclaration> parseCSSDeclarations(std::string_view block) {
    std::vector<CSSDeclaration> out;
    // Semicolons within parentheses, as in a url(...), do not end a declaration.
    for (std::string_view declaration : splitTopLevel(block, ';')) {
        size_t colon = declaration.find(':');
        if (colon == std::string_view::npos)
            continue;
        std::string property = lower(trim(declaration.substr(0, colon)));
        std::string_view value = trim(declaration.substr(colon + 1));
        // The mark is cut off so that the value parsers see a plain value: "red !important" is
        // stored as "red".
        if (size_t bang = value.rfind('!');
            bang != std::string_view::npos && lower(trim(value.substr(bang + 1))) == "important")
            value = trim(value.substr(0, bang));
        if (!property.empty())
            out.push_back({std::move(property), std::string(value)});
    }
    return out;
}

Color CSSGradient::colorAt(double fraction) const {
    if (stops.empty())
        return Color::whiteColor();
    // Written as a negation so that a NaN fraction also gets the first colour and does not reach
    // the loop.
    if (!(fraction > stops.front().at))
        return stops.front().color;
    for (size_t i = 1; i < stops.size(); ++i) {
        const Stop& a = stops[i - 1];
        const Stop& b = stops[i];
        if (fraction > b.at)
            continue;
        // Between stops at 0.2 and 0.6 a fraction of 0.3 gives t = 0.1 / 0.4 = 0.25. The
        // comparison keeps two stops at one place from dividing by zero.
        double t = b.at > a.at ? (fraction - a.at) / (b.at - a.at) : 1.0;
        return Color{a.color.red + (b.color.red - a.color.red) * t,
                     a.color.green + (b.color.green - a.color.green) * t,
                     a.color.blue + (b.color.blue - a.color.blue) * t,
                     a.color.alpha + (b.color.alpha - a.color.alpha) * t};
    }
    return stops.back().color;
}

std::optional<CSSGradient> parseCSSGradient(std::string_view value) {
    if (auto arguments = callArguments(value, "-webkit-gradient"))
        return webkitGradient(*arguments);
    if (auto arguments = callArguments(value, "-webkit-linear-gradient"))
        return linearGradient(*arguments, true);
    if (auto arguments = callArguments(value, "linear-gradient"))
        return linearGradient(*arguments, false);
    return std::nullopt;
}

// Takes lengths in px and a bare "0"; "5" and "2em" give nothing, as do negative lengths and those
// above kMaxLength.
std::optional<double> parseCSSLength(std::string_view value) {
    value = trim(value);
    std::string text = lower(value);
    std::string_view digits = text;
    if (text.size() > 2 && text.ends_with("px"))
        digits.remove_suffix(2);
    else if (text != "0")
        return std::nullopt;
    auto parsed = number(digits);
    if (!parsed || *parsed < 0 || *parsed > kMaxLength)
        return std::nullopt;
    return *parsed;
}

} // namespace platform
