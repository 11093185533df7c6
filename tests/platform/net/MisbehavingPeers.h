#pragma once

// The peers every table of network clients runs against: a service on 127.0.0.1 whose answer is
// spelled in the path it is asked for, and two hosts its redirects point at, each keeping what
// reached it.
//
//   /status/N[/...]   answers status N
//   /other/N[/...]    answers N with Location: plain http on another loopback name and port
//                     ("localhost"), where a GET may follow in tests as it would to https
//   /plain/N[/...]    answers N with Location: plain http on 127.0.0.2, which no client may
//                     follow: it is not this machine's loopback name, so it stands for a host
//                     off the machine
//   /silent[/...]     takes the request and holds its answer (then 504) until release(), or
//                     for kHoldSeconds; after release() they answer at once until holdAgain()
//   /endless[/...]    answers 200 with a body that streams until the reader stops, or
//                     kEndlessBytes have gone (endlessSent() tells how much did)
//
// A client whose address is a base URL gets the row in its base:
//   peers.url("/other/307") + "/notifier_api/v2/notices"

#include "LoopbackPeer.h"

#include <atomic>
#include <mutex>
#include <string>

class MisbehavingPeers {
    // First, so that it outlives the peers' threads.
    std::mutex m_mutex;
    std::string m_body;
    std::string m_contentType;
    std::atomic<size_t> m_endlessSent{0};

public:
    static constexpr double kHoldSeconds = 60.0;
    static constexpr size_t kEndlessBytes = size_t(64) << 20;

    // `body` is what every answer carries, the landing pages' included.
    explicit MisbehavingPeers(std::string body = "answer", std::string contentType = "text/plain")
        : m_body(std::move(body)), m_contentType(std::move(contentType)) {
        auto landing = [this](const httplib::Request&, httplib::Response& res) {
            std::lock_guard lock(m_mutex);
            res.set_content(m_body, m_contentType);
        };
        for (LoopbackPeer* peer : {&elsewhere, &plain}) {
            peer->get(".*", landing);
            peer->post(".*", landing);
        }
        elsewhere.start();
        plain.start("127.0.0.2");

        auto answer = [this](const httplib::Request& req, httplib::Response& res) {
            const std::string where = req.matches[1];
            res.status = std::stoi(req.matches[2]);
            if (where == "other")
                res.set_header("Location",
                               "http://localhost:" + std::to_string(elsewhere.port()) + "/landing");
            else if (where == "plain")
                res.set_header("Location", plain.url("/landing"));
            std::lock_guard lock(m_mutex);
            res.set_content(m_body, m_contentType);
        };
        const char* kRows = R"(/(status|other|plain)/(\d+)(/.*)?)";
        service.get(kRows, answer);
        service.post(kRows, answer);
        auto silent = [this](const httplib::Request&, httplib::Response& res) {
            service.holdUntilReleased(kHoldSeconds);
            ++answeredSilent;
            res.status = 504;
        };
        service.get("/silent(/.*)?", silent);
        service.post("/silent(/.*)?", silent);
        auto endless = [this](const httplib::Request&, httplib::Response& res) {
            setEndlessContent(res, m_endlessSent, kEndlessBytes);
        };
        service.get("/endless(/.*)?", endless);
        service.post("/endless(/.*)?", endless);
        service.start();
    }

    std::string url(const std::string& path) const { return service.url(path); }
    // What later answers carry.
    void setBody(std::string body, std::string contentType) {
        std::lock_guard lock(m_mutex);
        m_body = std::move(body);
        m_contentType = std::move(contentType);
    }
    // Lets held answers go, and those that come later (until holdAgain()).
    void release() { service.release(); }
    void holdAgain() { service.holdAgain(); }
    // The bytes of endless answers the service has written so far, to every reader.
    size_t endlessSent() const { return m_endlessSent.load(); }
    // Whatever reached a host a redirect pointed at.
    std::vector<LoopbackPeer::Seen> seenElsewhere() const {
        auto seen = elsewhere.seen();
        auto more = plain.seen();
        seen.insert(seen.end(), more.begin(), more.end());
        return seen;
    }

    LoopbackPeer service;
    LoopbackPeer elsewhere;
    LoopbackPeer plain;
    std::atomic<int> answeredSilent{0};
};
