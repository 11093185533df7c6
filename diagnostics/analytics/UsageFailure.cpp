/*
 * Turns exceptions and error objects into the one-line texts that the agent reports.
 */
#include "diagnostics/analytics/UsageFailure.h"

#include <cstdlib>
#include <cxxabi.h>

namespace {

std::string orNull(const std::optional<std::string>& text) {
    return text ? *text : std::string("(null)");
}

} // namespace

std::string usageTypeName(const std::type_info& type) {
    int status = 0;
    char* readable = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    // If demangling fails, the raw type name is used. The result is copied here because the
    // demangler's buffer, obtained with malloc, is freed next; free accepts null.
    std::string name = status == 0 && readable ? readable : type.name();
    std::free(readable);
    return name;
}

UsageException UsageException::fromException(const std::exception& exception) {
    // Through the reference, typeid yields the thrown object's dynamic type rather than
    // std::exception.
    return {usageTypeName(typeid(exception)), exception.what(), {}};
}

std::string UsageException::text() const {
    return name + ": " + orNull(reason);
}

std::string UsageError::text() const {
    return localizedDescription + ": " + orNull(localizedFailureReason);
}
