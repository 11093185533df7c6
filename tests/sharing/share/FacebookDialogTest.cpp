// The session's web dialogs other than sign-in: the page each asks for, the redirects that end
// it (and those refused), the close button, load failures, links, and the unseen application
// request whose recipients need no confirmation.

#include "../../platform/net/LoopbackPeer.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/RecordingContext.h"
#include "platform/net/AnswerCaps.h"
#include "platform/net/URLConnection.h"
#include "platform/net/URLError.h"
#include "platform/ui/Button.h"
#include "platform/ui/DeviceOrientation.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewAnimation.h"
#include "platform/ui/Window.h"
#include "sharing/facebook/FBDialog.h"
#include "sharing/facebook/Facebook.h"
#include "tests/sharing/share/ShareTestSupport.h"
#include "tests/sharing/share/SocialPeer.h"

#include <numbers>

namespace {

using sharetest::SocialPeer;

// Every dialog callback, in order, as text.
class RecordingDialogDelegate : public FBDialogDelegate {
public:
    void dialogDidComplete(FBDialog&) override { events.push_back("complete"); }
    void dialogCompleteWithUrl(const std::string& url) override { events.push_back("complete " + url); }
    // A dialog closed with no redirect passes no URL here, and it is logged as "(none)"; this is
    // the text the close button and cancel() cases expect.
    void dialogDidNotCompleteWithUrl(const std::optional<std::string>& url) override {
        events.push_back("not complete " + url.value_or("(none)"));
    }
    void dialogDidNotComplete(FBDialog&) override { events.push_back("not complete"); }
    // Puts the whole error on one line so that a test can compare it as a string: code, message,
    // the domain in brackets if there is one, then the user info pairs. A reply with
    // error_code=none and error_msg=odd reads "error 0 odd (facebookErrDomain) error_msg=odd".
    void didFailWithError(FBDialog&, const platform::Error& error) override {
        std::string event = "error " + std::to_string(error.code) + " " + error.message;
        if (!error.domain.empty())
            event += " (" + error.domain + ")";
        for (const auto& [key, value] : error.userInfo)
            event += " " + key + "=" + value;
        events.push_back(event);
    }
    // The delegate's say on a tapped link, true until a test clears openLinks.
    bool shouldOpenURLInExternalBrowser(FBDialog&, const std::string&) override { return openLinks; }

    // Grows for as long as the fixture lives, so a test that opens several dialogs clears it
    // before each one.
    std::vector<std::string> events;
    bool openLinks = true;
};

// Joins a peer playing the service, a key window for dialogs to appear in, a delegate that writes
// down what it hears, and the session that opens the dialogs. The session and its dialogs hold
// plain pointers to the delegate, so the session has to go before it.
class FacebookDialogTest : public sharetest::ShareTest {
protected:
    // The bundle is written with the peer's address, which is how the dialogs' page requests reach
    // the peer. The window is made key because a dialog shows itself over the key window.
    void SetUp() override {
        ShareTest::SetUp();
        writeBundle(peer.address());
        window.setRootViewController(&host);
        window.makeKeyAndVisible();
    }
    // The session goes first, while the window and the delegate its dialogs may point to are still
    // alive. The window then lets go of the host controller before the base fixture cleans up.
    void TearDown() override {
        facebook.reset();
        window.setRootViewController(nullptr);
        ShareTest::TearDown();
    }
    // Sets the token and an expiry one hour ahead directly, so no sign-in dialog or network
    // exchange is needed.
    void signIn() {
        facebook->accessToken = SocialPeer::kFacebookToken;
        facebook->expirationDate = platform::now().addingTimeInterval(3600);
    }
    // Frictionless requests on, with the recipients the peer names (111 and 222).
    void enableFrictionless() {
        // The settings fill in only when the peer's answer arrives, so the wait below keeps a test
        // from opening a request before its recipients are known. A failed ASSERT here leaves this
        // helper, not the test that called it.
        signIn();
        facebook->enableFrictionlessRequests();
        ASSERT_TRUE(runUntil(
            [this] { return facebook->frictionlessRequestSettings().allowedRecipients().size() == 2; }));
    }
    // Opens a dialog through the session and waits until its page has arrived or the dialog has
    // ended. The result of the wait is not checked, so callers assert the state they rely on. The
    // session keeps the dialog: the pointer is good until the session replaces it or is reset.
    FBDialog* open(const std::string& action, FBRequest::Params params = {}) {
        facebook->dialog(action, params, &events);
        // The session keeps the sign-in dialog apart from the others, so the action decides where
        // to look for it.
        FBDialog* dialog = action == "oauth" ? facebook->loginDialog() : facebook->fbDialog();
        if (dialog)
            runUntil([&] { return !dialog->webView()->html().empty() || !dialog->isWaiting(); });
        return dialog;
    }
    // Turns the parameters into a map keyed by name, the form in which they can be compared with
    // the fields the peer recorded.
    static std::map<std::string, std::string> fieldsOf(const FBRequest::Params& params) {
        return {params.begin(), params.end()};
    }
    // The peer keeps the requests of earlier cases too, so the last match is the one the current
    // dialog made. If the path was never asked for, the result is empty and the field checks fail.
    SocialPeer::Received lastPage(const std::string& path) const {
        SocialPeer::Received last;
        for (const auto& r : peer.received())
            if (r.path == path)
                last = r;
        return last;
    }

    // Declared first and so destroyed last: the peer is still there when the window, the delegate
    // and the session go.
    SocialPeer peer{sharetest::kConsumerKey, sharetest::kConsumerSecret};
    platform::Window window;
    RecordingDialogDelegate events;
    std::unique_ptr<Facebook> facebook = std::make_unique<Facebook>(sharetest::kFacebookAppId, nullptr);
};

TEST_F(FacebookDialogTest, eachDialogAsksForItsPageWithTheServicesParameters) {
    struct Case {
        const char* what;
        std::string action;
        FBRequest::Params given;
        bool signedIn;
        // Implies signing in, since enableFrictionless() does that itself; signedIn is then not
        // looked at.
        bool frictionless;
        std::map<std::string, std::string> expected; // fields of the page request
        // Keys that must not be in the request at all, not even with an empty value.
        std::vector<std::string> absent;
        bool invisible;
    };
    // Parameters checked in each case, the sign-in page included.
    const std::map<std::string, std::string> common{
        {"display", "touch"}, {"sdk", "2"}, {"redirect_uri", "fbconnect://success"}};
    // With 111 and 222 known, a request is unseen only if each recipient is among them, in either
    // order and as a comma list or a JSON array. "[222,111]" is unseen; "[111,333]" is visible
    // because 333 is new; "[111,{}]" is visible because an object is no id. With the setting off,
    // even known recipients get a visible dialog. The sign-in page carries no token even in a
    // signed-in session. The message with blanks and "&" shows that values survive encoding.
    const Case cases[] = {
        {"feed, signed in",
         "feed",
         {{"message", "Ran 5 km & more"}},
         true,
         false,
         {{"app_id", sharetest::kFacebookAppId},
          {"access_token", SocialPeer::kFacebookToken},
          {"message", "Ran 5 km & more"}},
         {"type", "frictionless"},
         false},
        {"feed, signed out",
         "feed",
         {},
         false,
         false,
         {{"app_id", sharetest::kFacebookAppId}},
         {"access_token"},
         false},
        {"requests, frictionless off",
         "apprequests",
         {{"to", "111,222"}},
         true,
         false,
         {{"to", "111,222"}},
         {"frictionless", "get_frictionless_recipients"},
         false},
        {"requests to known recipients",
         "apprequests",
         {{"to", "111,222"}},
         true,
         true,
         {{"frictionless", "1"}, {"get_frictionless_recipients", "1"}},
         {},
         true},
        {"requests, recipients as JSON numbers",
         "apprequests",
         {{"to", "[222,111]"}},
         true,
         true,
         {},
         {},
         true},
        {"requests to a new recipient", "apprequests", {{"to", "[111,333]"}}, true, true, {}, {}, false},
        {"requests, a recipient that is no id",
         "apprequests",
         {{"to", "[111,{}]"}},
         true,
         true,
         {},
         {},
         false},
        {"sign-in page",
         "oauth",
         {},
         true,
         false,
         {{"type", "user_agent"}},
         {"app_id", "access_token"},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh session for each case, so that a token or recipients from the case before cannot
        // leak into this one.
        facebook = std::make_unique<Facebook>(sharetest::kFacebookAppId, nullptr);
        if (c.frictionless)
            enableFrictionless();
        else if (c.signedIn)
            signIn();
        FBDialog* dialog = open(c.action, c.given);
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(dialog->isWaiting());
        EXPECT_EQ(dialog->isViewInvisible(), c.invisible);
        // Compared with params() as the dialog holds them, which include what the session added to
        // the given ones. This check covers the URL built from them, and the next one covers what
        // the service decodes from it.
        EXPECT_EQ(dialog->loadingURL(),
                  FBDialog::generateURL(Facebook::dialogBaseURL() + c.action, dialog->params()));
        // What the page request carried, as the service reads it.
        const auto fields = lastPage("/dialog/" + c.action).fields;
        EXPECT_EQ(fields, fieldsOf(dialog->params()));
        // A key that did not arrive is compared as "(missing)", so the failure names it and at()
        // is not called on an absent key.
        for (const auto& [key, value] : common)
            EXPECT_EQ(fields.count(key) ? fields.at(key) : "(missing)", value) << key;
        for (const auto& [key, value] : c.expected)
            EXPECT_EQ(fields.count(key) ? fields.at(key) : "(missing)", value) << key;
        for (const auto& key : c.absent)
            EXPECT_FALSE(fields.count(key)) << key;
    }
}

// Each case opens a feed dialog, acts on it once and compares what the delegate heard. A redirect
// that ends the dialog is told first with its URL and then without; an error is told once, with no
// "not complete" after it.
TEST_F(FacebookDialogTest, theRedirectsAndButtonsThatEndADialog) {
    struct Case {
        const char* what;
        std::function<void(FBDialog&)> act;
        std::vector<std::string> events;
        bool stillWaiting;
    };
    // The URL is captured by value, because the string passed in is gone by the time the case
    // runs.
    auto navigate = [](std::string url) { return [url](FBDialog& d) { d.webView()->pageNavigates(url); }; };
    const Case cases[] = {
        {"success",
         navigate("fbconnect://success?post_id=1_2"),
         {"complete fbconnect://success?post_id=1_2", "complete"},
         false},
        {"cancel",
         navigate("fbconnect://cancel"),
         {"not complete fbconnect://cancel", "not complete"},
         false},
        {"error reply",
         navigate("fbconnect://cancel?error_code=4201&error_msg=User%20canceled%20the%20Dialog%20flow"),
         {"error 4201 User canceled the Dialog flow (facebookErrDomain) error_msg=User canceled the Dialog "
          "flow"},
         false},
        {"close button",
         [](FBDialog& d) {
             // The close button is the second subview. The cast gives null if the order of the
             // subviews changes, and the check then fails before the button is used.
             auto* close = dynamic_cast<platform::Button*>(d.view()->subviews()[1]);
             ASSERT_NE(close, nullptr);
             close->sendActionsForControlEvents(platform::ControlEvent::TouchUpInside);
         },
         {"not complete (none)", "not complete"},
         false},
        {"error reply whose code is no number",
         navigate("fbconnect://cancel?error_code=none&error_msg=odd"),
         {"error 0 odd (facebookErrDomain) error_msg=odd"},
         false},
        {"a cancel that goes on",
         navigate("fbconnect://cancelled"),
         {"not complete fbconnect://cancelled", "not complete"},
         false},
        {"the scheme in capitals",
         navigate("FBCONNECT://cancel"),
         {"not complete FBCONNECT://cancel", "not complete"},
         false},
        {"another fbconnect host is a success",
         navigate("fbconnect://elsewhere?post_id=1"),
         {"complete fbconnect://elsewhere?post_id=1", "complete"},
         false},
        {"a host that only begins like success",
         navigate("fbconnect://success.example?post_id=1"),
         {"complete fbconnect://success.example?post_id=1", "complete"},
         false},
        {"a cancel without its slashes is a success",
         navigate("fbconnect:cancel"),
         {"complete fbconnect:cancel", "complete"},
         false},
        {"the service's own pages", navigate(Facebook::dialogBaseURL() + "feed?next=1"), {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The delegate is shared by the cases, so what the last one left is dropped before the
        // next dialog opens.
        events.events.clear();
        FBDialog* dialog = open("feed", {{"message", "hi"}});
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(dialog->isShown());
        c.act(*dialog);
        // Compared without turning the run loop: the callbacks come during the navigation or the
        // tap itself, not later.
        EXPECT_EQ(events.events, c.events);
        EXPECT_EQ(dialog->isWaiting(), c.stillWaiting);
        if (!c.stillWaiting) {
            // It fades out, then leaves the window.
            EXPECT_TRUE(dialog->isShown());
            // The dialog stays in the window for its fade, so the loop has to run that long before
            // it is gone. The session still keeps it afterwards, which is why its web view can be
            // used below.
            platform::RunLoop::main().runFor(FBDialog::kTransitionDuration);
            EXPECT_FALSE(dialog->isShown());
            // Ended, it waits for nothing: a late success is refused.
            events.events.clear();
            dialog->webView()->pageNavigates("fbconnect://success?post_id=late");
            EXPECT_TRUE(events.events.empty());
        }
    }
}

// The next dialog asked for from the last one's own callback replaces it safely: the last one
// finishes its callback and goes later.
TEST_F(FacebookDialogTest, theNextDialogCanBeOpenedFromTheLastOnesCallback) {
    // Opens the second dialog from the URL callback, which comes before the plain "complete". The
    // first dialog therefore still has a callback to make when the session replaces it, and would
    // be using freed memory if it were destroyed at once.
    struct Chaining : RecordingDialogDelegate {
        Facebook* facebook = nullptr;
        void dialogCompleteWithUrl(const std::string& url) override {
            RecordingDialogDelegate::dialogCompleteWithUrl(url);
            facebook->dialog("apprequests", this);
        }
    } chaining;
    // Has to be set before the dialog opens, as the callback goes through this pointer.
    chaining.facebook = facebook.get();
    facebook->dialog("feed", &chaining);
    FBDialog* first = facebook->fbDialog();
    ASSERT_TRUE(runUntil([&] { return !first->webView()->html().empty(); }));
    first->webView()->pageNavigates("fbconnect://success?post_id=1");
    FBDialog* second = facebook->fbDialog();
    ASSERT_NE(second, first);
    // Both callbacks of the first dialog arrived, the second of them after its successor had been
    // opened. None has come from the new dialog.
    EXPECT_EQ(chaining.events,
              (std::vector<std::string>{"complete fbconnect://success?post_id=1", "complete"}));
    // Time enough for the first dialog to fade and go; its going must not take the second one out
    // of the window or end it.
    platform::RunLoop::main().runFor(1.0);
    EXPECT_TRUE(second->isShown());
    EXPECT_TRUE(second->isWaiting());
}

// The window shows the dialog but does not own it: a window that goes first leaves a dialog
// that can still end and go.
TEST_F(FacebookDialogTest, aWindowThatGoesFirstLeavesTheDialogWhole) {
    // Made key after the fixture's window, so the dialog appears in this one and the test can
    // destroy it under the dialog.
    auto temporary = std::make_unique<platform::Window>();
    temporary->makeKeyAndVisible();
    FBDialog* dialog = open("feed");
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(dialog->isShown());
    temporary.reset();
    EXPECT_FALSE(dialog->isShown());
    // Ending needs no window: the delegate hears the same two callbacks as for a dialog still on
    // the screen.
    dialog->cancel();
    EXPECT_EQ(events.events, (std::vector<std::string>{"not complete (none)", "not complete"}));
    // The session is reset here rather than in TearDown, and the loop is then turned once, so that
    // work the dialog left due would run now, with the dialog already gone.
    facebook.reset();
    platform::RunLoop::main().runFor(0.0);
}

// With no key window (the last key one has gone) the dialog shows itself over the first window.
TEST_F(FacebookDialogTest, withNoKeyWindowTheDialogTakesTheFirstWindow) {
    // The temporary window takes key status from the fixture's window and is destroyed at the end
    // of this statement. That leaves no key window, though the fixture's window is still in the
    // list.
    std::make_unique<platform::Window>()->makeKeyAndVisible();
    ASSERT_EQ(platform::Window::keyWindow(), nullptr);
    ASSERT_FALSE(platform::Window::windows().empty());
    FBDialog* dialog = open("feed");
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isWaiting());
    ASSERT_TRUE(dialog->isShown());
    EXPECT_EQ(dialog->view()->window(), platform::Window::windows().front());
    dialog->cancel();
    platform::RunLoop::main().runFor(FBDialog::kTransitionDuration);
    EXPECT_FALSE(dialog->isShown());
}

// The close button glows under a finger; the frame is grey with a one-point line around the page,
// each line half a point inside the rectangle around the page so that it covers whole pixels.
TEST_F(FacebookDialogTest, theFrameAndTheCloseButton) {
    FBDialog* dialog = open("feed");
    ASSERT_NE(dialog, nullptr);
    platform::RunLoop::main().runFor(1.0); // the bounce has settled
    auto* close = dynamic_cast<platform::Button*>(dialog->view()->subviews()[1]);
    ASSERT_NE(close, nullptr);
    EXPECT_TRUE(close->showsTouchWhenHighlighted());

    // drawRect() is called directly with a context that records each call, so the drawing is
    // checked as a list of calls and not as pixels.
    platform::RecordingContext context;
    dialog->view()->drawRect(context, dialog->view()->bounds());
    // 320 x 480 on a phone: the rectangle is (10, 11, 300, page height 459 + 1).
    std::vector<std::string> lines;
    // rfind() from position 0 matches only at the start, so this keeps the path calls and drops
    // the colours, fills and strokes.
    for (const std::string& call : context.calls())
        if (call.rfind("moveTo", 0) == 0 || call.rfind("lineTo", 0) == 0)
            lines.push_back(call);
    // The expected lines go through the same kind of context, so both sides are printed alike. The
    // rectangle ends at 10 + 300 = 310 across and 11 + 460 = 471 down, which puts the right line
    // at 309.5 and the bottom one at 470.5.
    platform::RecordingContext expected;
    expected.moveTo(10, 11.5);
    expected.lineTo(310, 11.5);
    expected.moveTo(10, 470.5);
    expected.lineTo(310, 470.5);
    expected.moveTo(10.5, 11);
    expected.lineTo(10.5, 471);
    expected.moveTo(309.5, 11);
    expected.lineTo(309.5, 471);
    EXPECT_EQ(lines, expected.calls());
    // One fill for the whole frame; the lines are drawn apart from it.
    EXPECT_EQ(context.callsNamed("fillRect").size(), 1u);
}

// A server's error page is a page: the dialog shows it and waits, and the close button ends it.
TEST_F(FacebookDialogTest, aServersErrorPageIsShownAndTheDialogWaits) {
    struct Case {
        const char* what;
        SocialPeer::Reply reply;
    };
    const Case cases[] = {
        {"server error", {500, "<html><body>The service is down</body></html>", "text/html"}},
        {"unknown dialog", {404, "<html><body>Page not found, sorry.</body></html>", "text/html"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        events.events.clear();
        // Replaces the peer's normal page for this path, and the reply of the case before.
        peer.override("/dialog/feed", c.reply);
        FBDialog* dialog = open("feed");
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(dialog->isWaiting());
        // The body is shown as it came, and neither the 500 nor the 404 counts as a failed load.
        EXPECT_EQ(dialog->webView()->html(), c.reply.body);
        EXPECT_FALSE(dialog->isSpinning());
        EXPECT_TRUE(events.events.empty());
        dialog->cancel();
        EXPECT_EQ(events.events, (std::vector<std::string>{"not complete (none)", "not complete"}));
        // Lets this dialog fade out and leave before the next case opens one in the same window.
        platform::RunLoop::main().runFor(FBDialog::kTransitionDuration);
    }
}

// A page that brings no answer ends the dialog with the connection's error.
TEST_F(FacebookDialogTest, aPageThatDoesNotLoadEndsTheDialogWithItsError) {
    struct Case {
        const char* what;
        std::string url;
        int code;
    };
    // One byte more than the cap, the smallest page that has to be refused.
    peer.override("/dialog/feed",
                  {200, std::string(platform::answercap::kFacebookDialogPage + 1, 'x'), "text/html"});
    const Case cases[] = {
        {"a page over its cap", peer.address() + "/dialog/feed",
         platform::urlerror::kDataLengthExceedsMaximum},
        {"nobody listens", "http://127.0.0.1:" + std::to_string(LoopbackPeer::closedPort()) + "/dialog/feed",
         platform::urlerror::kCannotConnectToHost},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        events.events.clear();
        // Built without the session, so that it can be given any address. It lives on the stack,
        // so the loop runs for the transition at the end of each round to let it leave the window
        // before it is destroyed.
        FBDialog dialog(c.url, {}, false, nullptr, &events);
        dialog.show();
        ASSERT_TRUE(runUntil([&] { return !dialog.isWaiting(); }));
        // Just the error: a failed load brings no "not complete" callback besides.
        ASSERT_EQ(events.events.size(), 1u);
        // Only the beginning and the domain are compared, because the wording of the message is
        // left to the connection.
        EXPECT_EQ(events.events[0].rfind("error " + std::to_string(c.code), 0), 0u) << events.events[0];
        EXPECT_NE(events.events[0].find("(NSURLErrorDomain)"), std::string::npos) << events.events[0];
        platform::RunLoop::main().runFor(FBDialog::kTransitionDuration);
    }
}

// The page is fetched beside the main loop: while a server stays silent the loop turns, the
// dialog spins, and its close button ends it; the late answer then changes nothing.
TEST_F(FacebookDialogTest, aSilentServerLeavesTheLoopTurningAndTheCloseButtonWorking) {
    // The peer takes the request and holds its answer back until release().
    peer.hang("/dialog/feed");
    facebook->dialog("feed", &events);
    FBDialog* dialog = facebook->fbDialog();
    ASSERT_NE(dialog, nullptr);
    // Waits until the request has reached the peer, so that the dialog is closed with a load truly
    // under way.
    ASSERT_TRUE(runUntil([&] { return peer.count("/dialog/feed") == 1; }));
    platform::RunLoop::main().runFor(1.0);
    EXPECT_TRUE(dialog->webView()->isLoading());
    EXPECT_TRUE(dialog->isSpinning());
    EXPECT_TRUE(events.events.empty());
    auto* close = dynamic_cast<platform::Button*>(dialog->view()->subviews()[1]);
    ASSERT_NE(close, nullptr);
    close->sendActionsForControlEvents(platform::ControlEvent::TouchUpInside);
    EXPECT_EQ(events.events, (std::vector<std::string>{"not complete (none)", "not complete"}));
    // The order matters: the answer is let go, the connection is given up to 30 seconds to finish,
    // and then the main loop runs so that a late delivery would happen before the checks. Without
    // these steps the checks could pass simply because the answer had not come yet.
    peer.release();
    platform::URLConnection::waitForPendingConnections(30.0);
    platform::RunLoop::main().runFor(FBDialog::kTransitionDuration);
    // Still the two events of the close button, and the late page was not put into the web view.
    EXPECT_EQ(events.events.size(), 2u);
    EXPECT_TRUE(dialog->webView()->html().empty());
}

TEST_F(FacebookDialogTest, aTappedLinkOpensOutsideUnlessTheDelegateKeepsIt) {
    FBDialog* dialog = open("feed");
    ASSERT_NE(dialog, nullptr);
    dialog->webView()->tapLink("https://www.example.test/help");
    EXPECT_EQ(platform::Application::shared().openedURLs(),
              std::vector<std::string>{"https://www.example.test/help"});
    // The list of opened addresses is not cleared between the taps, so a count of 1 afterwards
    // means the second link was not opened outside.
    events.openLinks = false;
    dialog->webView()->tapLink("https://www.example.test/terms");
    EXPECT_EQ(platform::Application::shared().openedURLs().size(), 1u);
    EXPECT_TRUE(dialog->isWaiting());
    EXPECT_TRUE(events.events.empty());
}

// A request to recipients who all had one before loads unseen and shows itself only when its
// page does not end it at once; its success refreshes the recipients.
TEST_F(FacebookDialogTest, anUnseenRequestShowsOnlyIfItsPageStays) {
    enableFrictionless();
    // 111 is one of the two known recipients, so the dialog starts unseen. open() has waited for
    // the page, yet the dialog is still hidden because the reveal comes after a delay.
    FBDialog* dialog = open("apprequests", {{"to", "111"}});
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(dialog->isViewInvisible());
    EXPECT_FALSE(dialog->isShown());
    EXPECT_FALSE(dialog->isSpinning());
    // The page loaded; it is revealed a moment later.
    platform::RunLoop::main().runFor(FBDialog::kRevealDelay);
    EXPECT_TRUE(dialog->isShown());

    // The next one is answered by its page at once: it never shows.
    FBRequest::Params params{{"to", "222"}};
    // Opened without the helper, with its own wait for the page. The navigation then follows with
    // no extra turn of the loop, ahead of the reveal delay.
    facebook->dialog("apprequests", params, &events);
    dialog = facebook->fbDialog();
    ASSERT_TRUE(runUntil([&] { return !dialog->webView()->html().empty(); }));
    // The list decodes to [111,222,"333",null,true]. It replaces the recipients held so far, which
    // were 111 and 222, so the cache ends up with five entries.
    dialog->webView()->pageNavigates(
        "fbconnect://success?request=9&frictionless_recipients=%5B111%2C222%2C%22333%22%2Cnull%2Ctrue%5D");
    // The loop runs on so that a reveal still due would happen now; the ended dialog must stay
    // hidden.
    platform::RunLoop::main().runFor(1.0);
    EXPECT_FALSE(dialog->isShown());
    EXPECT_EQ(events.events.back(), "complete");
    // Each element is kept as it prints, whatever its kind.
    EXPECT_EQ(facebook->frictionlessRequestSettings().allowedRecipients(),
              (std::vector<std::string>{"111", "222", "333", "<null>", "1"}));
}

TEST_F(FacebookDialogTest, aVisibleDialogSpinsUntilItsPageHasLoaded) {
    // open() would wait for the page, so the session is called directly to see the dialog while it
    // is still loading.
    facebook->dialog("feed", &events);
    FBDialog* dialog = facebook->fbDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isShown());
    EXPECT_TRUE(dialog->isSpinning());
    ASSERT_TRUE(runUntil([&] { return !dialog->webView()->html().empty(); }));
    EXPECT_FALSE(dialog->isSpinning());
    platform::RunLoop::main().runFor(1.0); // the bounce has settled
    // It covers the window inside its frame, the page inside the border.
    EXPECT_EQ(dialog->view()->frame(), window.bounds());
    // The page leaves 11 points at the left, right and top and 10 at the bottom. In a 320 x 480
    // window that makes it 298 wide and 459 high.
    EXPECT_EQ(dialog->webView()->frame(),
              platform::Rect(11, 11, window.bounds().size.width - 22, window.bounds().size.height - 21));
}

// The dialog covers the application frame (the screen less a shown status bar); a tablet shows it
// over 60 % of that frame each way, centred; a landscape status bar swaps its sides and tells the
// page, and the dialog is turned to stand upright for the user, so that on the screen it covers
// what it covers upright.
TEST_F(FacebookDialogTest, theDialogFitsTheDeviceAndItsOrientation) {
    // Rotations are written as multiples of this so that they can be compared exactly with what
    // the dialog computes.
    constexpr double kQuarter = std::numbers::pi / 2;
    constexpr const char* kUpright = "document.body.removeAttribute('orientation');";
    constexpr const char* kTurned = "document.body.setAttribute('orientation', 90);";
    struct Case {
        const char* model;
        int orientation;
        bool statusBar;
        // The frame in upright coordinates, before the turn is applied. It can therefore start at
        // a negative x, as a landscape dialog is wider than the screen.
        platform::Rect frame;
        const char* script;
        double rotation;
        // What the turned dialog covers in the window, worked out from frame and rotation
        // together.
        platform::Rect onScreen;
    };
    // The turn is about the centre, so a swapped frame shares its centre with the area it covers.
    // The phone's centre is (160, 240), and 480 x 320 around it starts at (-80, 80). With a
    // 20-point bar in orientation 3 the area is 300 wide with its centre at (150, 240), hence
    // (-90, 90); in orientation 4 the area starts at x = 20, hence (-70, 90). On the tablet 60 %
    // of 320 x 480 is 192 x 288, which leaves 64 and 96 at the sides; with a bar the height is 0.6
    // * 460 = 276 and the top is 20 + 92 = 112.
    const Case cases[] = {
        {"iPhone4,1", 1, false, {0, 0, 320, 480}, kUpright, 0, {0, 0, 320, 480}},
        {"iPad2,1", 1, false, {64, 96, 192, 288}, kUpright, 0, {64, 96, 192, 288}},
        {"iPhone4,1", 3, false, {-80, 80, 480, 320}, kTurned, kQuarter, {0, 0, 320, 480}},
        {"iPhone4,1", 4, false, {-80, 80, 480, 320}, kTurned, 3 * kQuarter, {0, 0, 320, 480}},
        {"iPad2,1", 3, false, {16, 144, 288, 192}, kTurned, kQuarter, {64, 96, 192, 288}},
        {"iPhone4,1", 2, false, {0, 0, 320, 480}, kUpright, -2 * kQuarter, {0, 0, 320, 480}},
        {"iPhone4,1", 1, true, {0, 20, 320, 460}, kUpright, 0, {0, 20, 320, 460}},
        {"iPhone4,1", 2, true, {0, 0, 320, 460}, kUpright, -2 * kQuarter, {0, 0, 320, 460}},
        {"iPhone4,1", 3, true, {-90, 90, 480, 300}, kTurned, kQuarter, {0, 0, 300, 480}},
        {"iPhone4,1", 4, true, {-70, 90, 480, 300}, kTurned, 3 * kQuarter, {20, 0, 300, 480}},
        {"iPad2,1", 1, true, {64, 112, 192, 276}, kUpright, 0, {64, 112, 192, 276}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.model) + " " + std::to_string(c.orientation) +
                     (c.statusBar ? " bar" : ""));
        // The device and the status bar are set before the dialog opens, since it is laid out for
        // what it finds when shown.
        platform::Device::current().model = c.model;
        platform::Application::shared().setStatusBarOrientation(c.orientation);
        platform::Application::shared().setStatusBarHidden(!c.statusBar);
        FBDialog* dialog = open("feed");
        ASSERT_NE(dialog, nullptr);
        platform::RunLoop::main().runFor(1.0); // the bounce has settled
        EXPECT_EQ(dialog->view()->frame(), c.frame);
        EXPECT_EQ(dialog->view()->rotation(), c.rotation);
        EXPECT_EQ(dialog->view()->frameInWindow(), c.onScreen);
        EXPECT_EQ(dialog->webView()->frame().size.width, c.frame.size.width - 22);
        // back() on an empty list is undefined, so this has to stop the test first. The last
        // script counts because the page is told its orientation again whenever it changes.
        ASSERT_FALSE(dialog->webView()->injectedScripts().empty());
        EXPECT_EQ(dialog->webView()->injectedScripts().back(), c.script);
    }
    // The status bar is shared by the whole process, so it is put back upright and hidden for the
    // tests that follow.
    platform::Application::shared().setStatusBarOrientation(1);
    platform::Application::shared().setStatusBarHidden(true);
}

// Shown, the dialog follows the phone: turned to another interface orientation it lays itself
// out again and tells its page; lying flat or turned while the keyboard is up changes nothing;
// in landscape the page takes the border while the keyboard is up. Gone, it follows nothing.
TEST_F(FacebookDialogTest, theShownDialogFollowsThePhoneAndTheKeyboard) {
    FBDialog* dialog = open("feed");
    ASSERT_NE(dialog, nullptr);
    platform::RunLoop::main().runFor(1.0); // the bounce has settled
    const platform::Rect portrait(0, 0, 320, 480);
    const platform::Rect landscape(-80, 80, 480, 320);
    // Turns the phone and runs the loop for as long as the status bar takes to follow, so the
    // dialog has been laid out again before the checks.
    auto turn = [](int orientation) {
        platform::DeviceOrientation::shared().turn(orientation);
        platform::RunLoop::main().runFor(platform::DeviceOrientation::kStatusBarRotationDuration);
    };
    ASSERT_EQ(dialog->view()->frame(), portrait);

    turn(3);
    EXPECT_EQ(dialog->orientation(), 3);
    EXPECT_EQ(dialog->view()->frame(), landscape);
    EXPECT_EQ(dialog->view()->frameInWindow(), portrait);
    EXPECT_EQ(dialog->webView()->frame(), platform::Rect(11, 11, 458, 299));
    EXPECT_EQ(dialog->webView()->injectedScripts().back(), "document.body.setAttribute('orientation', 90);");
    // The count is kept so that a turn to be ignored can be told from one that lays out the dialog
    // again with the same result: a new layout would add a script.
    const size_t scripts = dialog->webView()->injectedScripts().size();
    // 5 is the phone lying flat, which is no interface orientation.
    turn(5);
    EXPECT_EQ(dialog->view()->frame(), landscape);
    EXPECT_EQ(dialog->webView()->injectedScripts().size(), scripts);

    // The field is not part of the dialog; it serves to bring up the keyboard.
    platform::TextField field;
    field.beginEditing();
    EXPECT_TRUE(dialog->isShowingKeyboard());
    // The page grows by the 10-point border on each side: its origin goes from 11 to 1, its width
    // from 458 to 478 and its height from 299 to 319.
    EXPECT_EQ(dialog->webView()->frame(), platform::Rect(1, 1, 478, 319));
    // The phone is now upright but the dialog stays in landscape, and it does not catch up when
    // the keyboard goes.
    turn(1);
    EXPECT_EQ(dialog->orientation(), 3);
    EXPECT_EQ(dialog->view()->frame(), landscape);
    // Typing a whole text also ends the editing, so the keyboard goes down and the page gets its
    // border back.
    field.typeText("Jane");
    EXPECT_FALSE(dialog->isShowingKeyboard());
    EXPECT_EQ(dialog->webView()->frame(), platform::Rect(11, 11, 458, 299));

    // The phone stays upright now; the next turn to it is followed.
    turn(3);
    turn(1);
    EXPECT_EQ(dialog->view()->frame(), portrait);
    EXPECT_EQ(dialog->view()->rotation(), 0.0);
    EXPECT_EQ(dialog->webView()->injectedScripts().back(), "document.body.removeAttribute('orientation');");
    field.beginEditing(); // no growing in portrait
    EXPECT_EQ(dialog->webView()->frame(), platform::Rect(11, 11, 298, 459));
    field.endEditing();

    dialog->cancel();
    platform::RunLoop::main().runFor(FBDialog::kTransitionDuration);
    // Orientation 4 would turn a shown dialog; this one has left the window and keeps the 1 it
    // had.
    turn(4);
    EXPECT_EQ(dialog->orientation(), 1);
    // Drops the orientation these turns left in the shared application.
    platform::Application::shared().reset();
}

// The sign-in page's server may end sign-in with a redirect of the page itself: each redirect is
// offered to the dialog as a navigation before it is followed, so one to "fbconnect:" ends the
// dialog as a navigation there does, while one to plain http off this machine is still refused.
TEST_F(FacebookDialogTest, aRedirectOfTheSignInPageIsANavigationOfTheDialog) {
    struct LoginEvents : FBLoginDialogDelegate {
        // Sorts the expiry into three texts so that no exact time is compared. 6e10 seconds is
        // about 1900 years after the reference date, which only a date meaning "does not expire"
        // reaches; expires_in=0 gives such a date.
        void fbDialogLogin(const std::string& token, std::optional<platform::Date> expiry) override {
            heard.push_back("login " + token +
                            (!expiry                                           ? " no expiry"
                             : expiry->timeIntervalSinceReferenceDate() > 6e10 ? " forever"
                                                                               : " expiring"));
        }
        void fbDialogNotLogin(bool cancelled) override {
            heard.push_back(cancelled ? "not login: cancelled" : "not login: failed");
        }
        std::vector<std::string> heard;
    };
    // The error the dialog ended with, beside what its delegate heard.
    struct Dialog : FBLoginDialog {
        using FBLoginDialog::FBLoginDialog;
        // Notes the code and passes the call on. Without the base call the dialog would not end
        // and the delegate would hear nothing.
        void dismissWithError(const platform::Error& error, bool animated) override {
            errorCode = error.code;
            FBLoginDialog::dismissWithError(error, animated);
        }
        std::optional<int> errorCode;
    };
    struct Case {
        const char* what;
        std::string location;
        std::vector<std::string> heard;
        // Empty when the dialog ended without an error or has not ended.
        std::optional<int> errorCode;
        bool stillWaiting;
    };
    const int refused = platform::urlerror::kAppTransportSecurityRequiresSecureConnection;
    // A success without a token is told as a cancelled sign-in, while an error reply and a refused
    // address are told as a failed one. "/hop" answers with a second redirect, so its case passes
    // through two before the dialog ends. "/page" leads to an ordinary page on this machine, which
    // is loaded, and the dialog goes on waiting.
    const Case cases[] = {
        {"success", "fbconnect://success#access_token=abc&expires_in=0", {"login abc forever"}, {}, false},
        {"success after a hop on this machine", "/hop", {"login abc forever"}, {}, false},
        {"success without a token", "fbconnect://success#expires_in=0", {"not login: cancelled"}, {}, false},
        {"cancel", "fbconnect://cancel", {"not login: cancelled"}, {}, false},
        {"error reply",
         "fbconnect://cancel?error_code=190&error_msg=expired",
         {"not login: failed"},
         190,
         false},
        {"the page moved on this machine", "/page", {}, {}, true},
        {"plain http off this machine is refused",
         "http://example.com/login",
         {"not login: failed"},
         refused,
         false},
    };
    LoopbackPeer server;
    std::string location;
    // The handler holds a reference to location, so one route serves all the cases: the loop sets
    // the target before the dialog asks for the page.
    server.get("/login", [&location](const httplib::Request&, httplib::Response& res) {
        res.status = 302;
        res.set_header("Location", location);
    });
    server.get("/hop", [](const httplib::Request&, httplib::Response& res) {
        res.status = 302;
        res.set_header("Location", "fbconnect://success#access_token=abc&expires_in=0");
    });
    server.get("/page", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<html><body>Sign in</body></html>", "text/html");
    });
    server.start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        location = c.location;
        // Declared before the dialog, which keeps a pointer to it, and so destroyed after it.
        LoginEvents heard;
        Dialog dialog(server.url("/login"), {{"display", "touch"}}, &heard);
        dialog.show();
        // Either the dialog has ended or a page has come; the "/page" case never ends by itself
        // and would wait in vain for the first.
        ASSERT_TRUE(runUntil([&] { return !dialog.isWaiting() || !dialog.webView()->html().empty(); }));
        EXPECT_EQ(heard.heard, c.heard);
        EXPECT_EQ(dialog.errorCode, c.errorCode);
        EXPECT_EQ(dialog.isWaiting(), c.stillWaiting);
        // One case leaves its dialog open, so the dialog is abandoned and the loop is run for the
        // transition before both it and its delegate leave the scope. What was heard has been
        // compared by then.
        dialog.abandon();
        platform::RunLoop::main().runFor(FBDialog::kTransitionDuration);
    }
}

// A redirected page is at the address it was redirected to: what it moves to and the links
// tapped on it lead on from there, not from the address first asked for.
TEST_F(FacebookDialogTest, aRedirectedPageLeadsOnFromItsOwnAddress) {
    LoopbackPeer server;
    auto page = [](const char* text) {
        return [text](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string("<html><body>") + text + "</body></html>", "text/html");
        };
    };
    // Two redirects in a row, the second of them relative: "../sub/login" seen from "/hop/start"
    // is "/sub/login".
    server.get("/dialog/oauth", [](const httplib::Request&, httplib::Response& res) {
        res.status = 302;
        res.set_header("Location", "/hop/start");
    });
    server.get("/hop/start", [](const httplib::Request&, httplib::Response& res) {
        res.status = 303;
        res.set_header("Location", "../sub/login");
    });
    server.get("/sub/login", page("Sign in"));
    server.get("/sub/next", page("Next"));
    // These two pages exist to be missed. "next" would lead to "/dialog/next" if it were resolved
    // against the first address, and to "/hop/next" if against the one in the middle.
    server.get("/dialog/next", page("Wrong place"));
    server.get("/hop/next", page("Wrong place"));
    server.start();

    FBDialog dialog(server.url("/dialog/oauth"), {{"display", "touch"}}, false, nullptr, &events);
    dialog.show();
    ASSERT_TRUE(runUntil([&] { return !dialog.webView()->html().empty() || !dialog.isWaiting(); }));
    ASSERT_TRUE(dialog.isWaiting());
    EXPECT_EQ(dialog.webView()->currentURL(), server.url("/sub/login"));

    // A relative link, so the address opened shows which base was used: from "/sub/login", "help"
    // is "/sub/help".
    dialog.webView()->tapLink("help");
    EXPECT_EQ(platform::Application::shared().openedURLs(),
              std::vector<std::string>{server.url("/sub/help")});

    // Relative as well, but a move of the page itself, so it is loaded inside the dialog instead
    // of being opened outside.
    dialog.webView()->pageNavigates("next");
    ASSERT_TRUE(runUntil([&] { return !dialog.webView()->isLoading(); }));
    EXPECT_NE(dialog.webView()->html().find("<body>Next</body>"), std::string::npos);
    EXPECT_EQ(dialog.webView()->currentURL(), server.url("/sub/next"));
    std::vector<std::string> paths;
    for (const auto& seen : server.seen())
        paths.push_back(seen.path);
    // Each address was asked for once and in this order. "/sub/help" is not among them, because
    // the tapped link was handed to the application.
    EXPECT_EQ(paths, (std::vector<std::string>{"/dialog/oauth", "/hop/start", "/sub/login", "/sub/next"}));
    EXPECT_TRUE(events.events.empty());
    dialog.abandon();
}

TEST(FBFrictionlessRecipientsTest, idsAreStringsOrNumbers) {
    FBFrictionlessRequestSettings settings;
    const std::vector<std::string> known{"111", "1234"};
    settings.updateRecipientCacheWithRecipients(&known);
    struct Case {
        platform::Array ids;
        std::optional<bool> answer; // none: the caller's error
        const char* invalidClass = "";
    };
    // The answer is true when no id is unknown, so an empty list is true too. A number is compared
    // by the way it prints: 1234.0 matches "1234" and 1234.5 does not. A dictionary or an array is
    // an error that names its class, even after an id that matched.
    const Case cases[] = {
        {{}, true},
        {{platform::Value(" 111 ")}, true},
        {{platform::Value(1234), platform::Value("111")}, true},
        {{platform::Value(1234.0)}, true},
        {{platform::Value("111"), platform::Value("222")}, false},
        {{platform::Value(1234.5)}, false},
        {{platform::Value(platform::Dictionary{})}, std::nullopt, "dictionary"},
        {{platform::Value("111"), platform::Value(platform::Array{})}, std::nullopt, "array"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::Value(c.ids).description());
        auto answer = settings.isFrictionlessEnabledForRecipients(c.ids);
        // Asks whether an answer is expected at all, not whether it is true: an expected false
        // goes through this branch as well.
        if (c.answer) {
            ASSERT_TRUE(answer);
            EXPECT_EQ(*answer, *c.answer);
        } else {
            ASSERT_FALSE(answer);
            EXPECT_EQ(answer.error().message, "items in fbids must be NSString or NSNumber");
            EXPECT_EQ(answer.error().userInfo,
                      (std::map<std::string, std::string>{{"invalid class", c.invalidClass}}));
        }
    }
}

// An id matches whatever blanks or line breaks surround it, as the platform counts them; other
// characters, invisible ones included, are part of the id.
TEST(FBFrictionlessRecipientsTest, anIdMatchesWithoutTheBlanksAroundIt) {
    FBFrictionlessRequestSettings settings;
    const std::vector<std::string> known{"111"};
    settings.updateRecipientCacheWithRecipients(&known);
    struct Case {
        // Put both before and after the id.
        const char* padding;
        bool matches;
    };
    // The zero-width space U+200B and the control character 0x1C do not count as blanks, so an id
    // with them around it is another id. The next-line character, the no-break space and the line
    // and paragraph separators do count.
    const Case cases[] = {
        {" \t", true},          {"\r\n", true},         {"\v\f", true},   {"\u0085", true},
        {"\u00A0", true},       {"\u2003\u202F", true}, {"\u2028", true}, {"\u2029", true},
        {"\u3000\u205F", true}, {"\u200B", false},      {"\x1C", false},  {"x", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.padding);
        EXPECT_EQ(settings.isFrictionlessEnabledForRecipient(std::string(c.padding) + "111" + c.padding),
                  c.matches);
    }
    // A blank inside the id is not removed, so this is not 111. In the next line nothing but a
    // blank is given, and what is left is no known id.
    EXPECT_FALSE(settings.isFrictionlessEnabledForRecipient("1\u00A011"));
    EXPECT_FALSE(settings.isFrictionlessEnabledForRecipient("\u00A0"));
}

// Only a cancelled URL load and a frame load the web view interrupted pass unseen: the same code in
// another domain is a failure.
TEST(FBDialogLoadErrorTest, theTwoIgnoredFailuresAreKnownByDomainAndCode) {
    using platform::WebView;
    struct Case {
        const char* domain;
        int code;
        bool ignored;
    };
    // Domain and code have to match as a pair. The third and fourth cases swap the codes of the
    // two ignored errors between their domains, and neither is ignored.
    const Case cases[] = {
        {WebView::kURLErrorDomain, WebView::kErrorCancelled, true},
        {WebView::kWebKitErrorDomain, WebView::kErrorFrameLoadInterrupted, true},
        {WebView::kWebKitErrorDomain, WebView::kErrorCancelled, false},
        {WebView::kURLErrorDomain, WebView::kErrorFrameLoadInterrupted, false},
        {"facebookErrDomain", WebView::kErrorCancelled, false},
        {WebView::kURLErrorDomain, WebView::kErrorUnsupportedURL, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.domain) + " " + std::to_string(c.code));
        EXPECT_EQ(FBDialog::isIgnorableLoadError(platform::Error{c.code, "load", c.domain}), c.ignored);
    }
}

TEST(FBDialogURLTest, pairsFollowAQuestionMarkWhateverTheBaseHolds) {
    // Without parameters the base comes back as it is, with no question mark. With them, blanks,
    // "&" and commas in a value are escaped, so "a b&c" becomes "a%20b%26c" and cannot be taken
    // for two parameters.
    EXPECT_EQ(FBDialog::generateURL("https://m.example/dialog/feed", {}), "https://m.example/dialog/feed");
    EXPECT_EQ(FBDialog::generateURL("https://m.example/dialog/feed", {{"message", "a b&c"}, {"to", "1,2"}}),
              "https://m.example/dialog/feed?message=a%20b%26c&to=1%2C2");
}

// A URL parameter read as a truth value the way the platform reads a text as one.
TEST(FBDialogURLTest, aParameterReadAsATruthValue) {
    // The value is unescaped first and may stand after "?" or "#". "%20%2B007" is " +007": past
    // the blank, the sign and the zeros comes a 7, so it is true. "-000" has nothing but zeros
    // after its sign and is false, as are an empty value and a missing parameter.
    const struct {
        const char* url;
        bool expected;
    } cases[] = {
        {"fbconnect://success?frictionless=1", true},
        {"fbconnect://success?frictionless=true&x=0", true},
        {"fbconnect://success#frictionless=YES", true},
        {"fbconnect://success?frictionless=%20%2B007", true},
        {"fbconnect://success?frictionless=0", false},
        {"fbconnect://success?frictionless=false", false},
        {"fbconnect://success?frictionless=no", false},
        {"fbconnect://success?frictionless=", false},
        {"fbconnect://success?frictionless=-000", false},
        {"fbconnect://success?x=1", false},
        // Inside another parameter's value the needle does not count.
        {"fbconnect://success?x=africtionless=1", false},
    };
    // The name is passed with its equals sign, and it has to start a parameter: in
    // "x=africtionless=1" it is found in the middle of a value and does not count.
    for (const auto& c : cases)
        EXPECT_EQ(FBDialog::testBoolUrlParam(c.url, "frictionless="), c.expected) << c.url;
}

} // namespace
