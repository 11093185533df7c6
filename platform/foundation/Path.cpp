/*
 * Splits and joins paths purely as text, without looking at the file system. The functions first
 * drop trailing slashes from the path, so "a/b/" is treated as "a/b", and those concerned with an
 * existing extension share one rule for finding its dot.
 */
#include "platform/foundation/Path.h"

namespace platform {

namespace {

// The path without trailing slashes, except that "/" stays "/".
std::string_view trimmed(std::string_view path) {
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    return path;
}

// Index of the extension's dot in the last component, or npos.
size_t extensionDot(std::string_view path) {
    size_t slash = path.rfind('/');
    size_t start = slash == std::string_view::npos ? 0 : slash + 1;
    size_t dot = path.rfind('.');
    // "a/b.tar.gz" yields the last dot. A dot in a directory ("a.b/c"), at the start of the name
    // (".x") or at its end ("x.") yields none.
    if (dot == std::string_view::npos || dot <= start || dot + 1 == path.size())
        return std::string_view::npos;
    return dot;
}

} // namespace

std::string lastPathComponent(std::string_view path) {
    path = trimmed(path);
    // Without this case the text after the root's slash would be empty.
    if (path == "/")
        return "/";
    size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string pathExtension(std::string_view path) {
    path = trimmed(path);
    size_t dot = extensionDot(path);
    return dot == std::string_view::npos ? std::string() : std::string(path.substr(dot + 1));
}

std::string deletingPathExtension(std::string_view path) {
    path = trimmed(path);
    size_t dot = extensionDot(path);
    return std::string(dot == std::string_view::npos ? path : path.substr(0, dot));
}

std::string deletingLastPathComponent(std::string_view path) {
    path = trimmed(path);
    size_t slash = path.rfind('/');
    if (slash == std::string_view::npos)
        return std::string();
    // The parent of "/a" is the root; cutting at the slash would leave nothing.
    if (slash == 0)
        return "/";
    return std::string(path.substr(0, slash));
}

std::string appendingPathComponent(std::string_view path, std::string_view component) {
    while (!component.empty() && component.front() == '/')
        component.remove_prefix(1);
    std::string out(trimmed(path));
    // An empty path gets no slash, so joining "" and "/a" gives the relative "a", while "/" and
    // "a" give "/a".
    if (!out.empty() && out.back() != '/')
        out += '/';
    out += component;
    return out;
}

std::string appendingPathExtension(std::string_view path, std::string_view extension) {
    std::string out(trimmed(path));
    out += '.';
    out += extension;
    return out;
}

} // namespace platform
