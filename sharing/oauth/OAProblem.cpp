/*
 * Finds the oauth_problem field in a reply body and turns its code into an index into
 * validProblems(), which is the number an OAProblem stores.
 */
#include "sharing/oauth/OAProblem.h"

std::optional<OAProblem> OAProblem::problemWithResponseBody(const std::string& body) {
    static const std::string kPrefix = "oauth_problem=";
    size_t start = 0;
    while (start <= body.size()) {
        size_t end = body.find('&', start);
        if (end == std::string::npos)
            end = body.size();
        // The first matching field decides: if its code is unknown the result is empty, and later
        // fields are not tried.
        if (body.compare(start, kPrefix.size(), kPrefix) == 0 && end - start >= kPrefix.size())
            return initWithProblem(body.substr(start + kPrefix.size(), end - start - kPrefix.size()));
        start = end + 1;
    }
    return std::nullopt;
}

std::optional<OAProblem> OAProblem::initWithProblem(const std::string& problem) {
    const std::vector<std::string>& known = validProblems();
    for (size_t i = 0; i < known.size(); ++i)
        if (known[i] == problem)
            return OAProblem(static_cast<int>(i));
    return std::nullopt;
}

const std::vector<std::string>& OAProblem::validProblems() {
    // The factories in the header rely on these positions, such as 8 for "token_expired", so the
    // order must not change.
    static const std::vector<std::string> problems = {
        "signature_method_rejected",
        "parameter_absent",
        "version_rejected",
        "consumer_key_unknown",
        "token_rejected",
        "signature_invalid",
        "nonce_used",
        "timestamp_refused",
        "token_expired",
        "token_not_renewable",
    };
    return problems;
}
