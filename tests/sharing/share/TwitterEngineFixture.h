#pragma once

// An engine pointed at a loopback peer, signed with the peer's access token, whose delegate
// writes every call it gets into one list of events, in order: "started", "succeeded",
// "failed:<code>", "<kind>:<count>" for a data call, "image:<w>x<h>", "token:<key>", "finished".
// A test compares the whole list, so a second outcome or a missing end shows at once.

#include "platform/foundation/RunLoop.h"
#include "sharing/twitter/KWTwitterEngine.h"
#include "tests/sharing/share/ShareTestSupport.h"
#include "tests/sharing/share/SocialPeer.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace sharetest {

class TwitterEngineTest : public ShareTest, public KWTwitterEngineDelegate {
protected:
    using Call = std::function<std::optional<std::string>(KWTwitterEngine&)>;
    using Events = std::vector<std::string>;

    void SetUp() override {
        ShareTest::SetUp();
        writeBundle(peer.address());
        engine = std::make_unique<KWTwitterEngine>(this);
        engine->setAPIDomain("127.0.0.1:" + std::to_string(peer.port()) + "/1");
        engine->setUsesSecureConnection(false);
        engine->setConsumerKey(kConsumerKey, kConsumerSecret);
        engine->setAccessToken(OAToken(SocialPeer::kAccessToken, SocialPeer::kAccessSecret));
    }
    void TearDown() override {
        peer.release();
        engine.reset();
        ShareTest::TearDown();
    }

    void connectionStarted(const std::string&) override { events.push_back("started"); }
    void connectionFinished(const std::string&) override { events.push_back("finished"); }
    void requestSucceeded(const std::string&) override { events.push_back("succeeded"); }
    void requestFailed(const std::string&, const KWTwitterError& error) override {
        events.push_back("failed:" + std::to_string(error.code));
        lastError = error;
    }
    void statusesReceived(const std::vector<platform::Dictionary>& items, const std::string&) override {
        got("statuses", items);
    }
    void userInfoReceived(const std::vector<platform::Dictionary>& items, const std::string&) override {
        got("users", items);
    }
    void directMessagesReceived(const std::vector<platform::Dictionary>& items, const std::string&) override {
        got("messages", items);
    }
    void miscInfoReceived(const std::vector<platform::Dictionary>& items, const std::string&) override {
        got("misc", items);
    }
    void socialGraphInfoReceived(const std::vector<platform::Dictionary>& items,
                                 const std::string&) override {
        got("graph", items);
    }
    void userListsReceived(const std::vector<platform::Dictionary>& items, const std::string&) override {
        got("lists", items);
    }
    void imageReceived(const std::shared_ptr<const platform::Image>& image, const std::string&) override {
        events.push_back(image ? "image:" + std::to_string(static_cast<int>(image->size().width)) + "x" +
                                     std::to_string(static_cast<int>(image->size().height))
                               : "image:none");
    }
    void accessTokenReceived(const OAToken& token, const std::string&) override {
        events.push_back("token:" + token.key.value_or("") + "/" + token.secret.value_or(""));
    }
    void got(const std::string& kind, const std::vector<platform::Dictionary>& items) {
        events.push_back(kind + ":" + std::to_string(items.size()));
        replyItems = items;
    }

    // Runs the call and waits until its request is over ("finished"); the transfer's thread is
    // then let to end, so nothing late can slip past the test.
    Events run(const Call& call) {
        events.clear();
        if (!call(*engine))
            return {"not sent"};
        runUntil([&] { return !events.empty() && events.back() == "finished"; });
        platform::URLConnection::waitForPendingConnections(30.0);
        platform::RunLoop::main().runFor(0.0);
        return events;
    }

    SocialPeer peer{kConsumerKey, kConsumerSecret};
    std::unique_ptr<KWTwitterEngine> engine;
    Events events;
    std::vector<platform::Dictionary> replyItems;
    KWTwitterError lastError;
};

} // namespace sharetest
