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
