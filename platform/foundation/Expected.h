#pragma once

// The result of work that crosses a file, parse or network boundary: a value, or an Error with a
// code and a message that says what went wrong (and, for a peer's error, its domain and
// details). Return an Error directly to fail:
//
//   Expected<Value> read(const std::string& path) {
//       if (!exists(path)) return Error{ENOENT, "no file at " + path};
//       ...
//   }
//
// Reading the value of a failed result (or the error of a good one) stops the process with a
// message: it is a programming mistake, not an input problem.

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <variant>

namespace platform {

struct Error {
    int code = 0;
    std::string message;
    // Where the code comes from ("facebookErrDomain", ...) and what a peer said beside it; empty
    // for the system's own errors, whose codes are errno values or the caller's own.
    std::string domain = {};
    std::map<std::string, std::string> userInfo = {};
    // The error that this one explains further (the platform's "NSUnderlyingError", kept apart
    // because userInfo holds texts); none for most errors. Shared, so that a chain of n errors
    // holds n copies, not n squared.
    std::shared_ptr<const Error> underlyingError = {};

    // What the platform shows a user for the error: the text under "NSLocalizedDescription" when
    // the user information has one; else, for an error of a peer's domain, the platform's
    // sentence of domain and code. The system's own errors (no domain) say it in their message.
    std::string localizedDescription() const {
        if (auto text = userInfo.find("NSLocalizedDescription"); text != userInfo.end())
            return text->second;
        if (domain.empty())
            return message;
        return "The operation couldn\xE2\x80\x99t be completed. (" + domain + " error " +
               std::to_string(code) + ".)";
    }

    // Underlying errors compare by what they hold.
    bool operator==(const Error& other) const {
        if (code != other.code || message != other.message || domain != other.domain ||
            userInfo != other.userInfo)
            return false;
        if (underlyingError == other.underlyingError)
            return true;
        return underlyingError && other.underlyingError && *underlyingError == *other.underlyingError;
    }
};

namespace detail {
[[noreturn]] inline void expectedMisuse(const char* what) {
    std::fprintf(stderr, "Expected: %s\n", what);
    std::abort();
}
} // namespace detail

template <typename T> class [[nodiscard]] Expected {
public:
    Expected(T value) : m_state(std::in_place_index<0>, std::move(value)) {}
    Expected(Error error) : m_state(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return m_state.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & {
        if (!ok())
            detail::expectedMisuse(("value() of a failed result: " + error().message).c_str());
        return std::get<0>(m_state);
    }
    const T& value() const& {
        if (!ok())
            detail::expectedMisuse(("value() of a failed result: " + error().message).c_str());
        return std::get<0>(m_state);
    }
    T&& value() && {
        if (!ok())
            detail::expectedMisuse(("value() of a failed result: " + error().message).c_str());
        return std::get<0>(std::move(m_state));
    }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    const Error& error() const {
        if (ok())
            detail::expectedMisuse("error() of a good result");
        return std::get<1>(m_state);
    }

    T valueOr(T fallback) const& { return ok() ? std::get<0>(m_state) : std::move(fallback); }

private:
    std::variant<T, Error> m_state;
};

template <> class [[nodiscard]] Expected<void> {
public:
    Expected() = default;
    Expected(Error error) : m_error(std::move(error)), m_failed(true) {}

    bool ok() const { return !m_failed; }
    explicit operator bool() const { return ok(); }
    const Error& error() const {
        if (!m_failed)
            detail::expectedMisuse("error() of a good result");
        return m_error;
    }

private:
    Error m_error;
    bool m_failed = false;
};

} // namespace platform
