#include "sharing/facebook/FBRequest.h"

#include "platform/foundation/Log.h"
#include "platform/net/AnswerCaps.h"
#include "sharing/json/JXJSON.h"

#include <algorithm>
#include <climits>

namespace {

// Everything but the unreserved characters, which covers "!*'();:@&=+$,/?%#[]".
std::string escapeValue(const std::string& text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                          c == '-' || c == '.' || c == '_' || c == '~';
        if (keep) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        }
    }
    return out;
}

// An error of the service's domain; the reply's fields become its user information, texts as they
// are and other values in their printed form. Its message, the reply's own words, goes to the log;
// the user is shown its localised description, which for such a reply is the platform's sentence
// of domain and code.
platform::Error formError(int code, const std::string& message, const platform::Dictionary& userInfo) {
    platform::Error error{code,
                          message.empty() ? std::string("The operation could not be completed.") : message};
    error.domain = FBRequest::kErrorDomain;
    for (const auto& [key, value] : userInfo)
        error.userInfo[key] = value.isString() ? value.asString() : value.description();
    return error;
}

// A failure that no reply of the service explains (the request could not go out, or its reply was
// refused): it says what happened in its description.
platform::Error ownError(const std::string& message) {
    platform::Error error = formError(FBRequest::kGeneralErrorCode, message, {});
    error.userInfo["NSLocalizedDescription"] = message;
    return error;
}

// The integer value of a reply's field: numbers as they are, a text by its leading number, and
// anything else 0.
int integerOf(const platform::Value& value) {
    if (value.isString())
        return FBRequest::intValue(value.asString());
    const int64_t number = value.integerValue(0);
    return static_cast<int>(std::clamp<int64_t>(number, INT_MIN, INT_MAX));
}

std::string messageOf(const platform::Dictionary& reply) {
    for (const char* key : {"error_msg", "error_description", "message"})
        if (auto found = reply.find(key); found != reply.end() && found->second.isString())
            return found->second.asString();
    if (auto found = reply.find("error"); found != reply.end()) {
        if (found->second.isString())
            return found->second.asString();
        if (found->second.isDictionary())
            return messageOf(found->second.asDictionary());
    }
    return {};
}

} // namespace

int FBRequest::intValue(const std::string& text) {
    size_t at = text.find_first_not_of(" \t\n\r\v\f");
    if (at == std::string::npos)
        return 0;
    const bool negative = text[at] == '-';
    if (text[at] == '-' || text[at] == '+')
        ++at;
    // Digits beyond the range hold it at its end.
    int64_t magnitude = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at)
        magnitude = std::min<int64_t>(magnitude * 10 + (text[at] - '0'), int64_t(INT_MAX) + 1);
    return static_cast<int>(std::clamp<int64_t>(negative ? -magnitude : magnitude, INT_MIN, INT_MAX));
}

FBRequest::FBRequest(Params params, std::string httpMethod, FBRequestDelegate* delegate, std::string url)
    : delegate(delegate), url(std::move(url)), httpMethod(std::move(httpMethod)), params(std::move(params)) {}

FBRequest::~FBRequest() {
    cancel();
}

void FBRequest::cancel() {
    if (m_connection)
        m_connection->cancel();
}

std::string FBRequest::serializeURL(const std::string& baseUrl, const Params& params,
                                    const std::string& httpMethod, const FileParams& files) {
    if (httpMethod == "GET")
        for (size_t i = 0; i < files.size(); ++i)
            platform::log("can not use GET to upload a file");
    std::string pairs;
    for (const auto& [key, value] : params)
        pairs += (pairs.empty() ? "" : "&") + key + "=" + escapeValue(value);
    return baseUrl + (baseUrl.find('?') != std::string::npos ? "&" : "?") + pairs;
}

std::string FBRequest::generatePostBody(const Params& params, const FileParams& files) {
    const std::string separator = std::string("\r\n--") + kBoundary + "\r\n";
    std::vector<std::string> parts;
    for (const auto& [key, value] : params)
        parts.push_back("Content-Disposition: form-data; name=\"" + key + "\"\r\n\r\n" + value);
    // Files after the text. Each part also carries its name, which multipart readers require.
    for (const auto& [key, file] : files) {
        std::string bytes = file.data;
        const char* type = "content/unknown";
        if (file.image) {
            auto png = file.image->pngData();
            if (!png) {
                platform::log("Facebook request: the image " + key + " was left out: " + png.error().message);
                continue;
            }
            bytes = std::move(png.value());
            type = "image/png";
        }
        parts.push_back("Content-Disposition: form-data; name=\"" + key + "\"; filename=\"" + key +
                        "\"\r\nContent-Type: " + type + "\r\n\r\n" + bytes);
    }
    std::string body = std::string("--") + kBoundary + "\r\n";
    for (size_t i = 0; i < parts.size(); ++i) {
        body += parts[i];
        // Strict multipart readers need the closing delimiter after the last part.
        body += i + 1 < parts.size() ? separator : std::string("\r\n--") + kBoundary + "--\r\n";
    }
    if (parts.empty())
        body = std::string("--") + kBoundary + "--\r\n";
    return body;
}

FBRequest::Parsed FBRequest::parseJsonResponse(const std::string& text) {
    Parsed out;
    if (text == "true") {
        platform::Dictionary result;
        result["result"] = std::string("true");
        out.result = platform::Value(std::move(result));
        return out;
    }
    if (text == "false") {
        out.userInfo["error_msg"] = std::string("This operation can not be completed");
        out.error = formError(kGeneralErrorCode, "This operation can not be completed", out.userInfo);
        return out;
    }
    JXJSON json;
    auto parsed = json.objectWithString(text);
    if (!parsed) {
        // Silence here would pass an HTML error page off as a successful post.
        out.error = ownError("The reply could not be read");
        return out;
    }
    if (!parsed->isDictionary()) {
        out.result = std::move(parsed.value());
        return out;
    }
    const platform::Dictionary& reply = parsed->asDictionary();
    out.userInfo = reply;
    if (reply.count("error"))
        out.error = formError(kGeneralErrorCode, messageOf(reply), reply);
    else if (auto code = reply.find("error_code"); code != reply.end())
        out.error = formError(integerOf(code->second), messageOf(reply), reply);
    else if (reply.count("error_msg") || reply.count("error_reason"))
        out.error = formError(kGeneralErrorCode, messageOf(reply), reply);
    else
        out.result = std::move(parsed.value());
    if (!out.error)
        out.userInfo.clear();
    return out;
}

void FBRequest::connect() {
    if (delegate)
        delegate->requestLoading(*this);
    const bool post = httpMethod == "POST";
    m_request =
        std::make_unique<sharenet::URLRequest>(post ? url : serializeURL(url, params, httpMethod, fileParams),
                                               sharenet::URLRequest::kReloadIgnoringLocalCacheData, 180.0);
    m_request->HTTPMethod = httpMethod;
    m_request->setValueForHTTPHeaderField("FacebookConnect", "User-Agent");
    if (post) {
        m_request->setValueForHTTPHeaderField(std::string("multipart/form-data; boundary=") + kBoundary,
                                              "Content-Type");
        m_request->HTTPBody = generatePostBody(params, fileParams);
    }
    sessionDidExpire = false;
    m_finished.reset();
    m_connection = sharenet::URLConnection::start(*m_request, this, platform::answercap::kFacebookRequest);
    if (!m_connection) {
        // Told as a failure at once and completed: a request that never starts would otherwise
        // never end, and its caller (a post and its network indicator) would wait for ever.
        setState(1);
        failWithError(ownError("The request's address is not valid"));
        setState(2);
        return;
    }
    setState(1);
}

void FBRequest::setState(uint32_t newState) {
    state = newState;
    if (stateObserver)
        stateObserver(*this);
}

void FBRequest::failWithError(const platform::Error& failure) {
    if (failure.code == kExpiredTokenCode)
        sessionDidExpire = true;
    if (delegate)
        delegate->didFailWithError(*this, failure);
}

void FBRequest::didReceiveResponse(sharenet::URLConnection&, const sharenet::HTTPURLResponse& response) {
    m_status = response.statusCode;
    m_responseText.clear();
    if (delegate)
        delegate->didReceiveResponse(*this, response);
}

void FBRequest::didReceiveData(sharenet::URLConnection&, const std::string& data) {
    m_responseText += data;
}

void FBRequest::didFinishLoading(sharenet::URLConnection&) {
    m_finished = std::move(m_connection);
    if (delegate)
        delegate->didLoadRawResponse(*this, m_responseText);
    Parsed parsed = parseJsonResponse(m_responseText);
    // A refusal (400 and above) is a failure even when its body is no error object: an error page
    // that happens to be JSON must not pass for a post that went through. Below 400 the service
    // took the request, and its reply speaks for itself.
    if (!parsed.error && m_status >= 400) {
        platform::log("Facebook request failed with HTTP status " + std::to_string(m_status));
        parsed.error = ownError("HTTP status " + std::to_string(m_status));
    }
    m_responseText.clear();
    error = parsed.error;
    errorUserInfo = std::move(parsed.userInfo);
    if (parsed.error)
        failWithError(*parsed.error);
    else if (delegate)
        delegate->didLoad(*this, parsed.result.value_or(platform::Value()));
    setState(2);
}

void FBRequest::didFailWithError(sharenet::URLConnection&, const platform::Error& failure) {
    m_finished = std::move(m_connection);
    failWithError(failure);
    m_responseText.clear();
    setState(2);
}
