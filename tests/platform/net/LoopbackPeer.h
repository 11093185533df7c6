#pragma once

// A cpp-httplib server on 127.0.0.1 at a free port, serving on its own thread for one test.
// Routes are added before start(); every request that reaches a route added through get()/post()
// is recorded before its handler runs.
//
//   LoopbackPeer peer;
//   peer.post("/notices", [](const httplib::Request&, httplib::Response& res) { res.status = 201; });
//   peer.start();
//   request.url = peer.url("/notices");

#include <atomic>
#include <condition_variable>
#include <functional>
#include <httplib.h>
#include <mutex>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

// An answer whose body streams until the reader stops, or `limit` bytes have gone; `sent` counts
// the bytes written (and must outlive the peer's threads).
inline void setEndlessContent(httplib::Response& res, std::atomic<size_t>& sent, size_t limit) {
    res.set_chunked_content_provider("application/octet-stream",
                                     [&sent, limit](size_t offset, httplib::DataSink& sink) {
                                         if (offset >= limit) {
                                             sink.done();
                                             return true;
                                         }
                                         const std::string piece(64 * 1024, 'e');
                                         if (!sink.write(piece.data(), piece.size()))
                                             return false;
                                         sent += piece.size();
                                         return true;
                                     });
}

class LoopbackPeer {
public:
    struct Seen {
        std::string method;
        std::string path;
        std::string body;
        httplib::Headers headers;
    };

    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

    LoopbackPeer() = default;
    ~LoopbackPeer() { stop(); }

    httplib::Server& server() { return m_server; }
    void get(const std::string& pattern, Handler handler) {
        m_server.Get(pattern, recording(std::move(handler)));
    }
    void post(const std::string& pattern, Handler handler) {
        m_server.Post(pattern, recording(std::move(handler)));
    }
    void put(const std::string& pattern, Handler handler) {
        m_server.Put(pattern, recording(std::move(handler)));
    }

    // `host`: any loopback address (127.0.0.0/8).
    void start(const std::string& host = "127.0.0.1") {
        // Bound and listening on return: connections queue until the thread accepts them.
        m_host = host;
        m_port = m_server.bind_to_any_port(host);
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        // stop() only reaches a server that has started its accept loop.
        while (!m_server.is_running())
            std::this_thread::yield();
    }
    void stop() {
        release();
        if (!m_thread.joinable())
            return;
        m_server.stop();
        m_thread.join();
    }

    int port() const { return m_port; }
    // A port that was free a moment ago: nobody listens there.
    static int closedPort() {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        ::close(fd);
        return ntohs(address.sin_port);
    }
    std::string url(const std::string& path) const {
        return "http://" + m_host + ":" + std::to_string(m_port) + path;
    }

    std::vector<Seen> seen() const {
        std::lock_guard lock(m_mutex);
        return m_seen;
    }

    // For handlers that must hold their answer until the test lets them go (or `seconds` pass:
    // only a test that hangs or forgets to release comes so far).
    void holdUntilReleased(double seconds = 60.0) {
        std::unique_lock lock(m_mutex);
        m_released.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return m_isReleased; });
    }
    void release() {
        {
            std::lock_guard lock(m_mutex);
            m_isReleased = true;
        }
        m_released.notify_all();
    }
    // Handlers that come from now on hold again: for a test that runs one held request after
    // another, once the last has been answered.
    void holdAgain() {
        std::lock_guard lock(m_mutex);
        m_isReleased = false;
    }

private:
    Handler recording(Handler handler) {
        return [this, handler = std::move(handler)](const httplib::Request& request,
                                                    httplib::Response& response) {
            {
                std::lock_guard lock(m_mutex);
                m_seen.push_back({request.method, request.path, request.body, request.headers});
            }
            handler(request, response);
        };
    }

    httplib::Server m_server;
    std::thread m_thread;
    std::string m_host = "127.0.0.1";
    int m_port = 0;
    mutable std::mutex m_mutex;
    std::vector<Seen> m_seen;
    std::condition_variable m_released;
    bool m_isReleased = false;
};
