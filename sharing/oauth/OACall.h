#pragma once

// One API call over OAuth: an address, a method, form parameters and files to upload, run
// through its own data fetcher. Exactly one outcome reaches the caller: the finish callback
// with the reply body, or the delegate's problem (a reply naming an OAuth problem) or error.

#include "platform/foundation/Expected.h"
#include "sharing/oauth/OAConsumer.h"
#include "sharing/oauth/OADataFetcher.h"
#include "sharing/oauth/OAProblem.h"
#include "sharing/oauth/OARequestParameter.h"
#include "sharing/oauth/OAToken.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class OACall;

// A file for a multipart upload.
struct OAAttachment {
    std::string name;
    std::string filename;
    std::string contentType;
    std::string data;
};

class OACallDelegate {
public:
    virtual ~OACallDelegate() = default;
    virtual void callFailedWithProblem(OACall& call, const OAProblem& problem) = 0;
    // No error when the reply came back with a failing status and no OAuth problem in it.
    virtual void callFailedWithError(OACall& call, const platform::Error* error) = 0;
};

class OACall {
public:
    using FinishCallback = std::function<void(OACall&, const std::string& body)>;

    OACall() = default;
    explicit OACall(std::string url, std::string method = {}, std::vector<OARequestParameter> parameters = {},
                    std::map<std::string, OAAttachment> files = {})
        : m_url(std::move(url)), m_method(std::move(method)), m_parameters(std::move(parameters)),
          m_files(std::move(files)) {}
    // Uploads are posted.
    static OACall withFiles(std::string url, std::vector<OARequestParameter> parameters,
                            std::map<std::string, OAAttachment> files) {
        return OACall(std::move(url), "POST", std::move(parameters), std::move(files));
    }

    // The consumer must outlive the call's request, that is until an outcome arrives.
    void perform(const OAConsumer& consumer, std::optional<OAToken> token, std::optional<std::string> realm,
                 OACallDelegate* delegate, FinishCallback didFinish);

    const std::string& url() const { return m_url; }
    const std::string& method() const { return m_method; }
    const std::vector<OARequestParameter>& parameters() const { return m_parameters; }
    const std::map<std::string, OAAttachment>& files() const { return m_files; }
    const std::optional<OAServiceTicket>& ticket() const { return m_ticket; }
    void setTicket(std::optional<OAServiceTicket> ticket) { m_ticket = std::move(ticket); }

private:
    void callFinished(const OAServiceTicket& ticket, const std::string& data);
    void callFailed(const OAServiceTicket& ticket, const platform::Error* error);

    std::string m_url;
    std::string m_method;
    std::vector<OARequestParameter> m_parameters;
    std::map<std::string, OAAttachment> m_files;
    OACallDelegate* m_delegate = nullptr;
    FinishCallback m_finished;
    std::unique_ptr<OADataFetcher> m_fetcher;
    std::optional<OAServiceTicket> m_ticket;
};
