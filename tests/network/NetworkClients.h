#pragma once

// Every network client of the application, started on the main thread the way the application
// starts it, against an address a table chooses, and what it made of the answer. The client
// table and bench_net_clients both run this list.
//
//   ClientWorld world;                                  // home, settings, a key window
//   MisbehavingPeers peers;
//   for (const auto& client : networkClients()) {
//       MainLoopTurns turns;
//       for (const auto& row : peerRows())
//           RowOutcome outcome = runRow(client, row, peers, turns);
//       turns.longest() ...
//   }

#include "platform/foundation/Clock.h"
#include "tests/platform/net/MisbehavingPeers.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// One request of one client, from its start to what it reported.
class ClientRun {
public:
    virtual ~ClientRun() = default; // cancels what is still under way
    virtual bool ended() const = 0;
    virtual bool succeeded() const = 0; // the client counted the answer as delivered or loaded
};

// What a client makes of a redirect to another loopback name (plain http there stands in for a
// secure host in tests; plain http off the machine is refused by every client).
enum class OnRedirect {
    fails,     // the answer is a failure of that send
    follows,   // a GET follows, without credentials, and loads what it finds there
    endsThere, // a ping: the tracker's redirect is its answer, and the ping goes no further
};

struct NetworkClient {
    const char* name;
    bool sendsBody;        // a POST, whose body and keys must reach the service only
    OnRedirect onRedirect; // see above
    bool anyBodyWillDo;    // a 200 with any body is a success (the others need a well-formed reply)
    std::function<std::unique_ptr<ClientRun>(const std::string& base)> start;
    bool keepsCutAnswer = false;                // an answer past its cap is cut there (the others refuse it)
    bool refusesPlainHttpOffTheMachine = false; // before any lookup, so an address there is https
    bool showsAnyStatus = false; // a web page: an error status's body is shown as the page, as loaded
};

std::vector<NetworkClient> networkClients();

// An address of `client` at `host`, off the machine, that the client goes on to look up and reach.
std::string addressOffTheMachine(const NetworkClient& client, const std::string& host);

// A fresh home, the bundle's resources, a virtual clock, a reachable network and a key window for
// the clients; undone on destruction.
class ClientWorld {
public:
    ClientWorld();
    ~ClientWorld();
    ClientWorld(const ClientWorld&) = delete;
    ClientWorld& operator=(const ClientWorld&) = delete;

    // Waits for every transfer and worker to end, and runs what they handed to the main loop.
    static void settle();

private:
    struct Parts;
    std::unique_ptr<Parts> m_parts;
};

// How the peers answer a row.
enum class Answer { success, error, redirectOther, redirectPlain, silent };

struct PeerRow {
    const char* path; // as MisbehavingPeers spells it
    Answer answer;
};

// 200, 403, 404, 500, a 302 without a Location, 302 and 307 to another loopback name and to plain
// http off the machine, and a silent peer.
const std::vector<PeerRow>& peerRows();

// Whether `client` should count `answer` as delivered or loaded.
bool expectedSuccess(const NetworkClient& client, Answer answer);

// What one row showed.
struct RowOutcome {
    bool skipped = false;        // a 200 row for a client that needs a well-formed reply
    bool endedInSilence = false; // the client reported while the peer still held its answer
    bool silenceBroken = false;  // the peer let its answer go while the client was running
    bool ended = false;          // the client reported, within a generous limit
    bool succeeded = false;
    bool serviceAsked = false;     // the request reached the service
    bool reachedElsewhere = false; // something reached a host a redirect pointed at
};

class MainLoopTurns;

// Starts `client` against the row's answer, turns the main loop until it reports (letting a
// silent peer answer, with 504, after a while), then ends the run and settles.
RowOutcome runRow(const NetworkClient& client, const PeerRow& row, MisbehavingPeers& peers,
                  MainLoopTurns& turns);

// Times every call made on the main thread through it: the longest is the longest main-loop turn.
class MainLoopTurns {
public:
    template <class F> auto measure(F&& call) {
        const auto before = std::chrono::steady_clock::now();
        struct Note {
            MainLoopTurns& turns;
            std::chrono::steady_clock::time_point before;
            ~Note() { turns.note(std::chrono::steady_clock::now() - before); }
        } note{*this, before};
        return call();
    }
    // Turns the main loop (due work only, the virtual clock standing still) until `done` or
    // `realSeconds` have passed; whether `done`.
    bool turnUntil(const std::function<bool()>& done, double realSeconds);

    double longest() const { return m_longest; }
    void forget() { m_longest = 0; }

private:
    void note(std::chrono::steady_clock::duration turn);
    double m_longest = 0;
};
