#pragma once

// The little CSS the web view reads: the rules of a page's <style> elements and an element's style
// attribute, as lists of declarations. A rule's selector is a list of simple selectors (`body`,
// `p`, `#id`, `.class`, or a type with one id or class: `p#intro`); a rule with any other selector
// (descendants, pseudo-classes, attributes) and every @-rule are skipped whole. Comments go; a
// declaration without a colon is dropped; "!important" is read and ignored.
//
//   StyleSheet sheet = StyleSheet::parse("body { margin: 0 } #ad { font-weight: bold }");
//   for (const CSSDeclaration& d : sheet.declarationsFor("p", "ad", "")) ...
//
// Nothing is refused loudly: what cannot be read is left out, as a browser leaves it out.

#include "platform/graphics/Color.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct CSSDeclaration {
    std::string property; // lower case
    std::string value;    // trimmed, as written
};

class StyleSheet {
public:
    static StyleSheet parse(std::string_view css);
    // An element's declarations in cascade order: the matching rules by specificity, then by
    // their order in the sheet; a later declaration wins.
    std::vector<CSSDeclaration> declarationsFor(std::string_view element, std::string_view id,
                                                std::string_view classes) const;
    void append(StyleSheet other);
    bool empty() const { return m_rules.empty(); }

private:
    struct Selector {
        std::string element; // empty: any
        std::string id;
        std::string className;
        int specificity() const;
    };
    struct Rule {
        std::vector<Selector> selectors;
        std::vector<CSSDeclaration> declarations;
    };
    std::vector<Rule> m_rules;
};

// "a: b; c: d" as declarations.
std::vector<CSSDeclaration> parseCSSDeclarations(std::string_view block);

// A vertical gradient from the top of its box to its bottom: stops at fractions 0..1, ascending.
struct CSSGradient {
    struct Stop {
        double at;
        Color color;
    };
    std::vector<Stop> stops;
    Color colorAt(double fraction) const;
};

// A linear gradient that runs from top to bottom, in any of the three syntaxes pages use:
// -webkit-gradient(linear, left top, left bottom, color-stop(0%,#fff), ...),
// -webkit-linear-gradient(top, #fff 0%, ...) and linear-gradient(to bottom, #fff 0%, ...).
// Any other direction, or a stop it cannot read, gives none.
std::optional<CSSGradient> parseCSSGradient(std::string_view value);

// A length in px (or a bare 0), finite and within what a page can use; nothing else.
std::optional<double> parseCSSLength(std::string_view value);

} // namespace platform
