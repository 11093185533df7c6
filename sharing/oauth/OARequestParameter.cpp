/*
 * Encodes name and value separately before joining them, so the "=" added between them stays a
 * plain separator.
 */
#include "sharing/oauth/OARequestParameter.h"

#include "sharing/oauth/OAURLEncoding.h"

std::string OARequestParameter::URLEncodedName() const {
    return encodedURLParameterString(name);
}
std::string OARequestParameter::URLEncodedValue() const {
    return encodedURLParameterString(value);
}
std::string OARequestParameter::URLEncodedNameValuePair() const {
    return URLEncodedName() + "=" + URLEncodedValue();
}
