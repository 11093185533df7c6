#pragma once

// The OAuth problem code of an error reply ("oauth_problem=token_expired&..."), as the OAuth
// problem-reporting extension names them. A code outside the known list is no problem at all,
// so callers treat such a reply as a plain failure.

#include <optional>
#include <string>
#include <vector>

class OAProblem {
public:
    static std::optional<OAProblem> problemWithResponseBody(const std::string& body);
    static std::optional<OAProblem> initWithProblem(const std::string& problem);
    // The known codes, in the order that gives each its number.
    static const std::vector<std::string>& validProblems();

    static OAProblem SignatureMethodRejected() { return OAProblem(0); }
    static OAProblem ParameterAbsent() { return OAProblem(1); }
    static OAProblem VersionRejected() { return OAProblem(2); }
    static OAProblem ConsumerKeyUnknown() { return OAProblem(3); }
    static OAProblem TokenRejected() { return OAProblem(4); }
    static OAProblem SignatureInvalid() { return OAProblem(5); }
    static OAProblem NonceUsed() { return OAProblem(6); }
    static OAProblem TimestampRefused() { return OAProblem(7); }
    static OAProblem TokenExpired() { return OAProblem(8); }
    static OAProblem TokenNotRenewable() { return OAProblem(9); }

    int code() const { return m_code; }
    const std::string& problem() const { return validProblems()[static_cast<size_t>(m_code)]; }
    bool isEqualToProblem(const OAProblem& other) const { return m_code == other.m_code; }
    bool isEqualToString(const std::string& text) const { return problem() == text; }
    bool operator==(const OAProblem& other) const { return isEqualToProblem(other); }
    std::string description() const { return "OAuth Problem: " + problem(); }

private:
    explicit OAProblem(int code) : m_code(code) {}
    int m_code;
};
