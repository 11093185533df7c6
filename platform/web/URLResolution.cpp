/*
 * Resolves a URL reference against a base by cutting both texts at their delimiters, choosing each
 * component from one or the other and writing the result back. split() feeds resolveURL(), which
 * tidies the chosen path with removeDotSegments() and ends in join(). urlScheme() uses the same
 * split, so both agree on what counts as a scheme.
 */
#include "platform/web/URLResolution.h"

#include <cctype>
#include <optional>

namespace platform {

namespace {

bool isSchemeChar(char c, bool first) {
    if (std::isalpha(static_cast<unsigned char>(c)))
        return true;
    return !first && (std::isdigit(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.');
}

// An absent component differs from an empty one: "a?" has an empty query, so join() writes its "?"
// back, while "a" has none.
struct Parts {
    std::optional<std::string> scheme, authority, query, fragment;
    std::string path;
};

// The fragment is cut before the query, so in "p#x?y" the question mark belongs to the fragment.
// In "a/b:c" the slash fails isSchemeChar(), so the whole text is a path.
Parts split(std::string_view s) {
    Parts p;
    size_t colon = s.find(':');
    if (colon != std::string_view::npos && colon > 0) {
        bool valid = true;
        for (size_t i = 0; i < colon && valid; ++i)
            valid = isSchemeChar(s[i], i == 0);
        if (valid) {
            p.scheme = std::string(s.substr(0, colon));
            s.remove_prefix(colon + 1);
        }
    }
    if (size_t hash = s.find('#'); hash != std::string_view::npos) {
        p.fragment = std::string(s.substr(hash + 1));
        s = s.substr(0, hash);
    }
    if (size_t q = s.find('?'); q != std::string_view::npos) {
        p.query = std::string(s.substr(q + 1));
        s = s.substr(0, q);
    }
    if (s.substr(0, 2) == "//") {
        s.remove_prefix(2);
        size_t slash = s.find('/');
        p.authority = std::string(s.substr(0, slash));
        s = slash == std::string_view::npos ? std::string_view{} : s.substr(slash);
    }
    p.path = std::string(s);
    return p;
}

// From "/a/b/../c" the output grows to "/a/b", the ".." takes "/b" off again, and "/c" makes it
// "/a/c". A ".." with nothing left to take off is dropped.
std::string removeDotSegments(std::string in) {
    std::string out;
    while (!in.empty()) {
        if (in.rfind("../", 0) == 0)
            in.erase(0, 3);
        else if (in.rfind("./", 0) == 0)
            in.erase(0, 2);
        else if (in.rfind("/./", 0) == 0)
            in.erase(0, 2);
        else if (in == "/.")
            in = "/";
        else if (in.rfind("/../", 0) == 0 || in == "/..") {
            in = in == "/.." ? "/" : in.substr(3);
            size_t last = out.rfind('/');
            out.erase(last == std::string::npos ? 0 : last);
        } else if (in == "." || in == "..")
            in.clear();
        else {
            // The search skips a leading slash so that it moves together with its segment; found
            // at 0, it would move nothing and the loop would not end.
            size_t next = in.find('/', in[0] == '/' ? 1 : 0);
            out += in.substr(0, next);
            in.erase(0, next == std::string::npos ? in.size() : next);
        }
    }
    return out;
}

// The base's last segment gives way: "/a/b.html" and "c.html" make "/a/c.html".
std::string merge(const Parts& base, const std::string& path) {
    if (base.authority && base.path.empty())
        return "/" + path;
    size_t slash = base.path.rfind('/');
    return slash == std::string::npos ? path : base.path.substr(0, slash + 1) + path;
}

std::string join(const Parts& p) {
    std::string s;
    if (p.scheme)
        s += *p.scheme + ":";
    if (p.authority)
        s += "//" + *p.authority;
    s += p.path;
    if (p.query)
        s += "?" + *p.query;
    if (p.fragment)
        s += "#" + *p.fragment;
    return s;
}

} // namespace

std::string urlScheme(std::string_view url) {
    auto scheme = split(url).scheme;
    std::string s = scheme.value_or("");
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string resolveURL(std::string_view baseText, std::string_view referenceText) {
    Parts r = split(referenceText);
    Parts b = split(baseText);
    Parts t;
    if (r.scheme) {
        t = r;
        t.path = removeDotSegments(r.path);
        return join(t);
    }
    if (!b.scheme)
        return std::string(referenceText);
    t.scheme = b.scheme;
    t.fragment = r.fragment;
    if (r.authority) {
        t.authority = r.authority;
        t.path = removeDotSegments(r.path);
        t.query = r.query;
    } else {
        t.authority = b.authority;
        if (r.path.empty()) {
            t.path = b.path;
            // The reference "#top" keeps the base's path and query; "?q=2" keeps only the path.
            t.query = r.query ? r.query : b.query;
        } else {
            t.path = removeDotSegments(r.path[0] == '/' ? r.path : merge(b, r.path));
            t.query = r.query;
        }
    }
    return join(t);
}

} // namespace platform
