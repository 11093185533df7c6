#pragma once

// What the JSON parser and writer share: the trace of errors of the last operation, and the
// nesting depth with its limit.
//
// A failing operation adds its errors from the innermost cause outwards, so the last error of the
// trace is the outermost explanation and each error's underlying error is the one before it. Every
// error is of the domain JXJSONErrorDomain; its user information holds its message, and from the
// second error of a trace on it carries the error before it as its underlying error, so that the
// error a failed operation returns leads back to the first. Every operation starts with an empty
// trace; after a failure the trace stays readable until the next one.

#include "platform/foundation/Expected.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

inline constexpr std::string_view JXJSONErrorDomain = "JXJSONErrorDomain";

class JXJsonBase {
public:
    static constexpr unsigned kDefaultMaxDepth = 512;
    // Nesting is refused beyond this even with no limit (0) or a higher one set: each level costs
    // stack while parsing, writing, copying and destroying the values, and a hostile text could
    // otherwise exhaust it. Far deeper than any real document; safe even in sanitizer builds.
    static constexpr unsigned kDepthCeiling = 2048;
    // The key of an error's message in its user information.
    static constexpr const char* kLocalizedDescriptionKey = "NSLocalizedDescription";

    // The nesting limit; 0 means no limit of the caller's own (the ceiling above still holds).
    unsigned maxDepth() const { return m_maxDepth; }
    void setMaxDepth(unsigned maxDepth) { m_maxDepth = maxDepth; }

    // The errors of the last operation, oldest first; empty when it succeeded.
    const std::vector<platform::Error>& errorTrace() const { return m_errorTrace; }
    void addErrorWithCode(unsigned code, std::string description);
    void clearErrorTrace();

    // Observers of the trace, told after every change of it: an error added, the trace dropped
    // (each operation starts by dropping it, empty or not) or taken over from a part. Each is
    // called with the object whose trace changed, on the thread that changed it, in the order
    // they were added; one may remove itself or another while it is called.
    using ErrorTraceObserver = std::function<void(const JXJsonBase&)>;
    // Returns what removes the observer.
    uint64_t addErrorTraceObserver(ErrorTraceObserver observer);
    void removeErrorTraceObserver(uint64_t observer);

    // The trace as the platform prints a list of error objects, for the log.
    std::string errorTraceDescription() const;

protected:
    // Counts one level of nesting in; false, with "Nested too deep" in the trace, past the limit.
    bool enterNesting();
    void leaveNesting() { --depth; }

    // The outermost error of the trace, as the result of a failed operation.
    platform::Error lastError() const;
    void setErrorTrace(std::vector<platform::Error> trace);

    unsigned depth = 0;

private:
    void errorTraceDidChange() const;

    std::vector<platform::Error> m_errorTrace;
    std::vector<std::pair<uint64_t, std::shared_ptr<const ErrorTraceObserver>>> m_traceObservers;
    uint64_t m_lastTraceObserver = 0;
    unsigned m_maxDepth = kDefaultMaxDepth;
};
