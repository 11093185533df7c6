#pragma once

// A loopback HTTP peer that plays the advert, tracking and rich-media services for a test: each
// path answers with what the test set (status, body, a delay, held until the test releases it, or
// a redirect to the same path and query on another peer), and every request is kept.

#include <chrono>
#include <condition_variable>
#include <httplib.h>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class AdvertPeer {
public:
    struct Answer {
        int status = 200;
        std::string body;
        double delay = 0.0; // seconds before answering
        std::string contentType = "application/json";
        bool held = false; // answers once release() is called (a minute at most)
        // When set, the answer's Location: this address followed by the request's path and query.
        std::string redirectTo = {};
    };
    struct Seen {
        std::string method;
        std::string path;
        std::string target; // path and raw query, as sent
        std::string body;
        std::string contentType;
    };

    // `host`: an address of this machine; 127.0.0.2 stands for a host off it, where plain http
    // must never go.
    explicit AdvertPeer(std::string host = "127.0.0.1") : m_host(std::move(host)) {
        auto handler = [this](const httplib::Request& request, httplib::Response& response) {
            Answer answer;
            {
                std::lock_guard lock(m_mutex);
                m_seen.push_back({request.method, request.path, request.target, request.body,
                                  request.get_header_value("Content-Type")});
                const Rule* rule = nullptr;
                for (auto it = m_rules.rbegin(); it != m_rules.rend() && !rule; ++it)
                    if (it->path == request.path && request.target.find(it->fragment) != std::string::npos)
                        rule = &*it;
                if (!rule) {
                    response.status = 404;
                    return;
                }
                answer = rule->answer;
            }
            if (answer.delay > 0)
                std::this_thread::sleep_for(std::chrono::duration<double>(answer.delay));
            if (answer.held) {
                std::unique_lock lock(m_mutex);
                m_releasedChanged.wait_for(lock, std::chrono::seconds(60), [this] { return m_released; });
            }
            response.status = answer.status;
            if (!answer.redirectTo.empty())
                response.set_header("Location", answer.redirectTo + request.target);
            response.set_content(answer.body, answer.contentType);
        };
        m_server.Get(".*", handler);
        m_server.Post(".*", handler);
        m_port = m_server.bind_to_any_port(m_host);
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        while (!m_server.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~AdvertPeer() {
        release();
        m_server.stop();
        m_thread.join();
    }

    std::string address() const { return address(m_host); }
    // The peer under another name of the same machine ("localhost").
    std::string address(const std::string& name) const {
        return "http://" + name + ":" + std::to_string(m_port);
    }
    // The latest rule whose path matches and whose fragment the request's target holds answers.
    void answer(const std::string& path, Answer answer, const std::string& fragment = {}) {
        std::lock_guard lock(m_mutex);
        m_rules.push_back({path, fragment, std::move(answer)});
    }
    std::vector<Seen> seen() const {
        std::lock_guard lock(m_mutex);
        return m_seen;
    }
    std::vector<Seen> seen(const std::string& path) const {
        std::vector<Seen> out;
        for (auto& s : seen())
            if (s.path == path)
                out.push_back(s);
        return out;
    }
    // Lets held answers go, and those that come later.
    void release() {
        {
            std::lock_guard lock(m_mutex);
            m_released = true;
        }
        m_releasedChanged.notify_all();
    }
    void forget() {
        std::lock_guard lock(m_mutex);
        m_seen.clear();
    }

private:
    std::string m_host;
    httplib::Server m_server;
    int m_port = 0;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    struct Rule {
        std::string path;
        std::string fragment;
        Answer answer;
    };
    std::vector<Rule> m_rules;
    std::vector<Seen> m_seen;
    std::condition_variable m_releasedChanged;
    bool m_released = false;
};
