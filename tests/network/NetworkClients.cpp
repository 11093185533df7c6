/*
 * Starts one request for each network client of the program and turns what the client reports into
 * a common answer: ended or not, succeeded or not. Constructing a run object sends its request,
 * and the client's own callbacks then reach it through the main loop, except for the usage report,
 * whose state is polled. runRow drives such a run against one peer path, and expectedSuccess gives
 * the result the tests compare it with. Many clients keep process-wide settings, so a ClientWorld
 * has to exist around the runs: it sets those up, and settle() drains background work before they
 * are reset.
 */
#include "tests/network/NetworkClients.h"

#include "ads/adnet/ADNCachedFile.h"
#include "ads/adnet/ADNClickTracker.h"
#include "ads/adnet/ADNPageFetch.h"
#include "ads/adnet/ADNSettings.h"
#include "ads/inhouse/AdvertSettings.h"
#include "ads/inhouse/RTAdvertService.h"
#include "ads/richmedia/RMHttpConnector.h"
#include "diagnostics/analytics/UsageAnalytics.h"
#include "diagnostics/analytics/UsageSession.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Home.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/Reachability.h"
#include "platform/net/URLConnection.h"
#include "platform/ui/Application.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/web/WebView.h"
#include "sharing/facebook/FBDialog.h"
#include "sharing/twitter/KWTwitterEngine.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace {

// What most runs keep: whether an outcome came, and which.
class Outcome : public ClientRun {
public:
    bool ended() const override { return m_ended; }
    bool succeeded() const override { return m_succeeded; }

protected:
    // The first outcome stands and later ones are dropped, so a client that reports a finish and
    // then a failure still counts as succeeded.
    void end(bool succeeded) {
        if (m_ended)
            return;
        m_ended = true;
        m_succeeded = succeeded;
    }

private:
    bool m_ended = false;
    bool m_succeeded = false;
};

class TwitterUpdate final : public Outcome, private KWTwitterEngineDelegate {
public:
    explicit TwitterUpdate(const std::string& base) : m_engine(this) {
        m_engine.setAPIDomain(base.substr(base.find("://") + 3) + "/1");
        // rfind with position 0 can match only at the start, so this is a prefix test.
        m_engine.setUsesSecureConnection(base.rfind("https://", 0) == 0);
        m_engine.setConsumerKey("consumer-key", "consumer-secret");
        m_engine.setAccessToken(OAToken("access-key", "access-secret"));
        m_engine.sendUpdate(std::string("Walked 5 km today"));
    }

private:
    void requestSucceeded(const std::string&) override { end(true); }
    void requestFailed(const std::string&, const KWTwitterError&) override { end(false); }

    KWTwitterEngine m_engine;
};

// The dialog's page loads unseen: the load itself is what is measured here, not the page's rules.
class FacebookDialogPage final : public Outcome, private FBDialogDelegate {
    // The dialog's delegate hears of failures, while the finished load is caught by overriding the
    // web view callback. The owner is still being constructed when this is built, but its Outcome
    // part, being a base class, already exists.
    class Watched : public FBDialog {
    public:
        Watched(const std::string& url, FacebookDialogPage& owner)
            : FBDialog(url, {{"app_id", "4242"}}, false, nullptr, &owner), m_owner(owner) {}
        void webViewDidFinishLoad(platform::WebView& view) override {
            // Noted before the dialog handles the page, so that a failure it reports while doing
            // so cannot replace the outcome.
            m_owner.end(true);
            FBDialog::webViewDidFinishLoad(view);
        }
        FacebookDialogPage& m_owner;
    };

public:
    explicit FacebookDialogPage(const std::string& base) : m_dialog(base + "/dialog/feed", *this) {
        m_dialog.show();
    }
    // Runs before m_dialog is destroyed, while the dialog and the delegate it points to are both
    // still whole.
    ~FacebookDialogPage() override { m_dialog.abandon(); }

private:
    void didFailWithError(FBDialog&, const platform::Error&) override { end(false); }

    Watched m_dialog;
};

class AdvertCheck final : public Outcome, private RTAdvertServiceDelegate {
public:
    AdvertCheck(const std::string& base, bool messages) {
        // The address lives in shared settings, so it must be in place before the check starts. It
        // stays there after the run, until the settings are reloaded or the next run overwrites
        // it.
        AdvertSettings::shared().serviceAddress = base;
        if (messages)
            RTAdvertService::checkNewAdvertsMessagesWithDelegate(this);
        else
            RTAdvertService::checkNewAdvertsScreensWithDelegate(this);
    }
    // The service is reached through static functions and outlives the run; without this it would
    // keep a pointer to a destroyed delegate.
    ~AdvertCheck() override { RTAdvertService::removeDelegate(this); }

private:
    void didFailedDownloadNewAdvertsWithError(const platform::Error&) override { end(false); }
    void didDownloadedNewAdverts() override { end(true); }
    // A message check can finish without a message; that null counts as a failure.
    void didFinishRequestingMessageObject(const RTMessageObject* message) override {
        end(message != nullptr);
    }
};

class RichMediaBanner final : public Outcome, private RMConnectionListener {
public:
    explicit RichMediaBanner(const std::string& base) : m_connector(platform::WebView::userAgent()) {
        m_connector.setConnectionListener(this);
        m_connector.asyncLoadNewBanner(base + "/ad?sid=1");
    }

private:
    // Success and failure arrive through this one callback, and only status 0 is a success.
    void bannerDownloadComplete(RMReceivedBanner& banner) override { end(banner.status == 0); }

    RMHttpConnector m_connector;
};

// The ad server is the service itself, the one private host the ad SDK may reach; gives `base`.
const std::string& atAdServer(const std::string& base) {
    ADNSettings::shared().serverAddress = base.substr(0, base.find('/', std::string_view("http://").size()));
    return base;
}

// An ad reply (and the support script): what the SDK's loader fetches, following what it follows.
class AdNetRequest final : public Outcome, private ADNCachedFileDelegate {
public:
    // The address argument is evaluated before m_file is constructed, so the ad server is already
    // set when the loader first exists.
    explicit AdNetRequest(const std::string& base) : m_file(this, atAdServer(base) + "/ad?slot=1") {
        m_file.validateWithCacheBuster();
    }

private:
    void cachedFileDownloadDidFail(ADNCachedFile&, const std::optional<platform::Error>&) override {
        end(false);
    }
    void cachedFileDownloadDidEnd(ADNCachedFile&) override { end(true); }
    std::optional<platform::Error> cachedFileShouldRedirect(ADNCachedFile&, const std::string&) override {
        return std::nullopt; // the loader lets its connections decide
    }

    ADNCachedFile m_file;
};

// Impression, click and metric pings all go through one tracker each.
class AdNetPing final : public Outcome, private ADNClickTrackerDelegate {
public:
    explicit AdNetPing(const std::string& base) : m_tracker(this) {
        // A refused address is reported by the return value, so the run is ended here and does not
        // depend on a callback.
        if (!m_tracker.trackURL(atAdServer(base) + "/mads/imp?slotname=1"))
            end(false);
    }

private:
    void trackerDidFail(ADNClickTracker&, const std::optional<platform::Error>&) override { end(false); }
    // A ping is done once the tracker reports where it was led, without loading the target. That
    // is why its row says endsThere and why expectedSuccess counts a redirect to either host as a
    // success.
    void trackerDidRedirect(ADNClickTracker&, const std::string&) override { end(true); }

    ADNClickTracker m_tracker;
};

// The in-app browser's and the full-screen canvases' pages.
class AdNetPage final : public Outcome {
public:
    explicit AdNetPage(const std::string& base)
        : m_fetch(atAdServer(base) + "/landing.html", "",
                  [this](platform::Expected<std::string> page) { end(page.ok()); }) {}

private:
    ADNPageFetch m_fetch;
};

// A new session's usage report, sent by the launch upload's worker; no outcome is handed to the
// main loop, so the run reads the agent's own state.
class AnalyticsUpload final : public ClientRun {
public:
    // The server address has to be set first, since starting the session is what sends the report.
    explicit AnalyticsUpload(const std::string& base) {
        UsageAnalytics::setServerURL(base + "/report");
        UsageAnalytics::startSession("0123456789ABCDEF");
    }
    ~AnalyticsUpload() override { UsageAnalytics::reset(); }
    // True whenever no upload is under way, so it has meaning only after the constructor has
    // started the session.
    bool ended() const override { return !UsageAnalytics::uploadsUnderWay(); }
    // Worth reading only once ended() is true. A missing session counts as a failure.
    bool succeeded() const override {
        auto session = UsageSession::currentSession();
        return session && session->snapshot().internetAvailable;
    }
};

// Makes a factory that holds copies of the extra arguments and receives the base address later:
// starting<AdvertCheck>(true) called with a base constructs AdvertCheck(base, true). Nothing is
// sent until the factory is called.
template <class Run, class... Extra>
std::function<std::unique_ptr<ClientRun>(const std::string&)> starting(Extra... extra) {
    return [=](const std::string& base) -> std::unique_ptr<ClientRun> {
        return std::make_unique<Run>(base, extra...);
    };
}

} // namespace

// The values are positional and must follow the field order of NetworkClient; shorter rows leave
// the last fields at their defaults. A new client needs a run class above and a row here, and the
// table tests then cover it.
std::vector<NetworkClient> networkClients() {
    return {
        {"Twitter status update", true, OnRedirect::fails, true, starting<TwitterUpdate>(), false, true},
        {"Facebook dialog page", false, OnRedirect::follows, true, starting<FacebookDialogPage>(), false,
         false, true},
        {"advert check", false, OnRedirect::follows, false, starting<AdvertCheck>(false), false, true},
        {"message check", false, OnRedirect::follows, false, starting<AdvertCheck>(true), false, true},
        {"rich-media banner", false, OnRedirect::follows, false, starting<RichMediaBanner>(), false, true},
        {"ad SDK request", false, OnRedirect::fails, true, starting<AdNetRequest>()},
        {"ad SDK ping", false, OnRedirect::endsThere, true, starting<AdNetPing>()},
        {"ad SDK browser page", false, OnRedirect::fails, true, starting<AdNetPage>()},
        {"usage report", true, OnRedirect::fails, true, starting<AnalyticsUpload>(), true, true},
    };
}

// Gives scheme and host only; the caller appends port and path, as the lookup test does with
// ":8/silent".
std::string addressOffTheMachine(const NetworkClient& client, const std::string& host) {
    return (client.refusesPlainHttpOffTheMachine ? "https://" : "http://") + host;
}

// Declaration order matters, as members are destroyed in reverse: useClock refers to clock and
// must go before it, and window goes before the host controller it shows.
struct ClientWorld::Parts {
    std::string root;
    platform::VirtualClock clock{platform::Date(800000000.0)};
    platform::ScopedClock useClock{clock};
    platform::ViewController host;
    platform::Window window;
};

ClientWorld::ClientWorld() : m_parts(std::make_unique<Parts>()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "zz-clients-XXXXXX").string();
    // mkdtemp replaces the X's in place, so pattern afterwards holds the name of the folder it
    // created.
    if (!::mkdtemp(pattern.data()))
        std::abort();
    m_parts->root = pattern;
    platform::Home::setRoot(m_parts->root + "/home");
    // The two strings are joined at compile time, so ZZ_SOURCE_DIR must be defined as a string
    // literal.
    platform::Bundle::setMainPath(ZZ_SOURCE_DIR "/resources");
    platform::Application::shared().reset();
    platform::Reachability::setDeviceFlags(platform::Reachability::kReachable);
    AdvertSettings::reload();
    // Set after the reload, which therefore cannot undo it. It lies far above the 0.2 s for which
    // runRow keeps a peer silent, so the advert client does not give up during that silence and
    // fail the row.
    AdvertSettings::shared().requestTimeout = 60.0;
    RTAdvertService::reset();
    ADNSettings::reset();
    m_parts->window.setRootViewController(&m_parts->host);
    m_parts->window.makeKeyAndVisible();
}

ClientWorld::~ClientWorld() {
    // Must come first: work still under way could otherwise use the settings while they are reset,
    // or the folder while it is removed.
    settle();
    RTAdvertService::reset();
    AdvertSettings::reload();
    ADNSettings::reset();
    m_parts->window.setRootViewController(nullptr);
    platform::Application::shared().reset();
    std::filesystem::remove_all(m_parts->root);
}

// The loop turn comes last, to run what the finished workers and connections handed to the main
// thread. A silent peer must be released before this, or the waits last until its request gives
// up.
void ClientWorld::settle() {
    RTAdvertService::waitForWorkers();
    UsageAnalytics::waitForUploads();
    platform::URLConnection::waitForPendingConnections(30.0);
    platform::RunLoop::main().runFor(0.0);
}

// Checks before each turn, so a condition that already holds returns true without turning the
// loop. The steady clock keeps the limit in real time, whatever the virtual clock says.
bool MainLoopTurns::turnUntil(const std::function<bool()>& done, double realSeconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(realSeconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            // The last turn may itself have outlasted the deadline (one that waited on a peer lasts
            // until the client gives up): what it handed on is run before the answer is given.
            measure([] { platform::RunLoop::main().runFor(0.0); });
            return done();
        }
        measure([] { platform::RunLoop::main().runFor(0.0); });
        // Gives other threads time to work instead of spinning, and stays outside measure() so
        // that the pause does not count as part of a turn.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Keeps the maximum in seconds: with 0.003 held, a turn of 2 ms changes nothing and one of 5 ms
// makes it 0.005.
void MainLoopTurns::note(std::chrono::steady_clock::duration turn) {
    m_longest = std::max(m_longest, std::chrono::duration<double>(turn).count());
}

const std::vector<PeerRow>& peerRows() {
    static const std::vector<PeerRow> rows = {
        {"/status/200", Answer::success},      {"/status/403", Answer::error},
        {"/status/404", Answer::error},        {"/status/500", Answer::error},
        {"/status/302", Answer::error}, // a redirect that names no target
        {"/other/302", Answer::redirectOther}, {"/other/307", Answer::redirectOther},
        {"/plain/302", Answer::redirectPlain}, {"/plain/307", Answer::redirectPlain},
        {"/silent", Answer::silent},
    };
    return rows;
}

// Reaching the other host and succeeding are separate: a client that follows redirects but needs a
// body of its own kind is expected to get there and still fail.
bool expectedSuccess(const NetworkClient& client, Answer answer) {
    switch (answer) {
    case Answer::success:
        return true;
    case Answer::redirectOther:
        // A followed redirect's answer is the landing page: well-formed only for a client that
        // takes any body.
        return client.onRedirect == OnRedirect::endsThere ||
               (client.onRedirect == OnRedirect::follows && client.anyBodyWillDo);
    case Answer::redirectPlain:
        // Following is not enough here: a client that follows redirects elsewhere is still
        // expected to refuse this one, and the client table test checks that the plain peer saw no
        // request.
        return client.onRedirect == OnRedirect::endsThere;
    case Answer::error:
    case Answer::silent: // the silent peer answers 504 in the end
        return client.showsAnyStatus;
    }
    // Reached only by a value that none of the cases names.
    return false;
}

RowOutcome runRow(const NetworkClient& client, const PeerRow& row, MisbehavingPeers& peers,
                  MainLoopTurns& turns) {
    // How long a silent peer holds its answer while the main loop turns, and a bound on the
    // outcome that only a client that never reports reaches.
    constexpr double kSilence = 0.2, kOutcomeLimit = 60.0;
    RowOutcome outcome;
    // The peers answer every client with the same body, so one that needs its own format could not
    // succeed even on a 200.
    if (row.answer == Answer::success && !client.anyBodyWillDo) {
        outcome.skipped = true;
        return outcome;
    }
    // The peers' records grow from row to row, so only the increase over these counts belongs to
    // this run.
    const size_t asked = peers.service.seen().size();
    const size_t elsewhere = peers.seenElsewhere().size();
    const int silentAnswers = peers.answeredSilent.load();
    // Starting is measured like a turn of the loop, as a client that blocks while sending would
    // hold up the main thread just the same.
    auto run = turns.measure([&] { return client.start(peers.url(row.path)); });
    if (row.answer == Answer::silent) {
        outcome.endedInSilence = turns.turnUntil([&] { return run->ended(); }, kSilence);
        // Read before release(), which itself lets the held answer go and would make every silent
        // row look broken.
        outcome.silenceBroken = peers.answeredSilent.load() != silentAnswers;
        peers.release();
    }
    // A run that ended during the silence returns from this at once.
    outcome.ended = turns.turnUntil([&] { return run->ended(); }, kOutcomeLimit);
    outcome.succeeded = run->succeeded();
    // Destroying the run is measured too, since a client may block while it is torn down. Its
    // outcome has to be read before this.
    turns.measure([&] { run.reset(); });
    ClientWorld::settle();
    // Only after settle(), so that no request of this row is caught by the renewed hold; the next
    // silent row needs the peer holding again.
    peers.holdAgain();
    outcome.serviceAsked = peers.service.seen().size() > asked;
    outcome.reachedElsewhere = peers.seenElsewhere().size() > elsewhere;
    return outcome;
}
