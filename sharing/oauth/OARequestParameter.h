/*
 * Keeps a name and value as given and encodes them only on request, leaving the stored text
 * unchanged.
 */
#pragma once

// One name and value of a request's query or form body.

#include <string>

class OARequestParameter {
public:
    OARequestParameter(std::string name, std::string value)
        : name(std::move(name)), value(std::move(value)) {}
    static OARequestParameter requestParameter(std::string name, std::string value) {
        return OARequestParameter(std::move(name), std::move(value));
    }
    // Compares the stored texts exactly, so letter case counts.
    bool operator==(const OARequestParameter&) const = default;

    std::string URLEncodedName() const;
    std::string URLEncodedValue() const;
    std::string URLEncodedNameValuePair() const;

    std::string name;
    std::string value;
};
