#pragma once

// Reading and writing a request's parameters: the query of a GET or DELETE, the form body of
// every other method. A multipart request has no form parameters.

#include "sharing/net/URLRequest.h"
#include "sharing/oauth/OARequestParameter.h"

#include <optional>
#include <string>
#include <vector>

bool isMultipart(const sharenet::URLRequest& request);
std::optional<std::vector<OARequestParameter>> parameters(const sharenet::URLRequest& request);
void setParameters(sharenet::URLRequest& request, const std::vector<OARequestParameter>& parameters);
// Non-ASCII bytes become "?"; sets "Content-Length".
void setHTTPBodyWithString(sharenet::URLRequest& request, const std::string& body);

// Turns the request into a multipart/form-data upload (RFC 2388): one part per current form
// parameter, then the file, then the closing delimiter. The form parameters then no longer
// enter the OAuth signature.
void attachFileWithName(sharenet::URLRequest& request, const std::string& name, const std::string& filename,
                        const std::string& contentType, const std::string& data);
