#include "sharing/json/JXJsonBase.h"

#include "platform/foundation/Value.h"

#include <algorithm>
#include <memory>

void JXJsonBase::addErrorWithCode(unsigned code, std::string description) {
    platform::Error error{static_cast<int>(code), description, std::string(JXJSONErrorDomain)};
    error.userInfo[kLocalizedDescriptionKey] = std::move(description);
    if (!m_errorTrace.empty())
        error.underlyingError = std::make_shared<const platform::Error>(m_errorTrace.back());
    m_errorTrace.push_back(std::move(error));
    errorTraceDidChange();
}

void JXJsonBase::clearErrorTrace() {
    m_errorTrace.clear();
    errorTraceDidChange();
}

void JXJsonBase::setErrorTrace(std::vector<platform::Error> trace) {
    m_errorTrace = std::move(trace);
    errorTraceDidChange();
}

uint64_t JXJsonBase::addErrorTraceObserver(ErrorTraceObserver observer) {
    m_traceObservers.emplace_back(++m_lastTraceObserver,
                                  std::make_shared<const ErrorTraceObserver>(std::move(observer)));
    return m_lastTraceObserver;
}

void JXJsonBase::removeErrorTraceObserver(uint64_t observer) {
    std::erase_if(m_traceObservers, [observer](const auto& entry) { return entry.first == observer; });
}

void JXJsonBase::errorTraceDidChange() const {
    if (m_traceObservers.empty())
        return;
    // Called from a copy, so that an observer may remove observers; one removed before its turn is
    // not called.
    const auto observers = m_traceObservers;
    for (const auto& entry : observers) {
        const uint64_t id = entry.first;
        const bool stillObserving = std::any_of(m_traceObservers.begin(), m_traceObservers.end(),
                                                [id](const auto& kept) { return kept.first == id; });
        if (stillObserving)
            (*entry.second)(*this);
    }
}

std::string JXJsonBase::errorTraceDescription() const {
    platform::Array errors;
    errors.reserve(m_errorTrace.size());
    for (const auto& error : m_errorTrace) {
        errors.emplace_back("Error Domain=" + error.domain + " Code=" + std::to_string(error.code) + " \"" +
                            error.message + "\"");
    }
    return platform::Value(std::move(errors)).description();
}

bool JXJsonBase::enterNesting() {
    // Depth is counted even without a limit: the writer indents by it, and every closing bracket
    // takes one off, so a level not counted here would take the depth below zero and the next
    // indent would run to billions of blanks.
    ++depth;
    unsigned limit = m_maxDepth == 0 || m_maxDepth > kDepthCeiling ? kDepthCeiling : m_maxDepth;
    if (depth > limit) {
        addErrorWithCode(7, "Nested too deep");
        return false;
    }
    return true;
}

platform::Error JXJsonBase::lastError() const {
    if (m_errorTrace.empty())
        return platform::Error{0, "JSON operation failed without an error"};
    return m_errorTrace.back();
}
