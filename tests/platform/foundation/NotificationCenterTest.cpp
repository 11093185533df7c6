/*
 * Checks who hears a posted notification, in what order, and when an observer stops hearing.
 * Handlers run inside post(), so a test can post and then compare the log that its handlers
 * filled. A registration lasts until its token is reset or destroyed, or until removeObserver is
 * called with the observer's address. Further tests change registrations during a delivery, nest
 * posts and post from several threads.
 */
#include "platform/foundation/NotificationCenter.h"

#include <atomic>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

using namespace platform;

namespace {

class NotificationCenterTest : public ::testing::Test {
protected:
    // The handler keeps its own copy of the text but only a pointer to the fixture, so it must not
    // be called once the test is over.
    NotificationCenter::Handler record(std::string what) {
        return [this, what](const Notification&) { log.push_back(what); };
    }

    NotificationCenter center;
    std::vector<std::string> log;
    // Only the addresses matter, as keys for removeObserver; the values are not used.
    int a = 0, b = 0, c = 0; // observer identities
};

} // namespace

TEST_F(NotificationCenterTest, DeliversToEveryHandlerOfTheNameInRegistrationOrder) {
    const void* seenObject = nullptr;
    const Dictionary* seenInfo = nullptr;
    std::string seenName;
    // The tokens are held in variables because a dropped token would end its registration at once.
    auto t1 = center.addObserver(&a, NotificationName{"startNewDay"}, record("a1"));
    auto t2 = center.addObserver(&b, NotificationName{"startNewDay"}, [&](const Notification& n) {
        log.push_back("b");
        seenName = n.name;
        seenObject = n.object;
        seenInfo = n.userInfo;
    });
    auto t3 = center.addObserver(&a, NotificationName{"startNewDay"}, record("a2"));
    auto other = center.addObserver(&c, NotificationName{"stop"}, record("c"));

    // &c is the object the post is about. It does not choose the receivers: c observes only "stop"
    // and stays silent.
    center.post(NotificationName{"startNewDay"}, &c);
    EXPECT_EQ(log, (std::vector<std::string>{"a1", "b", "a2"}));
    EXPECT_EQ(seenName, "startNewDay");
    EXPECT_EQ(seenObject, &c);
    EXPECT_EQ(seenInfo, nullptr);

    Dictionary info{{"steps", 12}};
    center.post(NotificationName{"startNewDay"}, nullptr, info);
    ASSERT_NE(seenInfo, nullptr);
    EXPECT_EQ(seenInfo->at("steps"), Value(12));
    center.post(NotificationName{"noOneListens"});
    // Two posts to three handlers make six entries. The name without observers adds none.
    EXPECT_EQ(log.size(), 6u);
}

TEST_F(NotificationCenterTest, TokensAndRemoveObserverUnregister) {
    { auto gone = center.addObserver(&a, NotificationName{"x"}, record("gone")); }
    auto kept = center.addObserver(&a, NotificationName{"x"}, record("kept"));
    // The registration goes with the move, so resetting the old token below must not end it.
    auto moved = std::move(kept);
    kept.reset(); // a moved-from token owns nothing
    auto bx = center.addObserver(&b, NotificationName{"x"}, record("bx"));
    auto by = center.addObserver(&b, NotificationName{"y"}, record("by"));
    auto cy = center.addObserver(&c, NotificationName{"y"}, record("cy"));
    center.post(NotificationName{"x"});
    center.post(NotificationName{"y"});
    EXPECT_EQ(log, (std::vector<std::string>{"kept", "bx", "by", "cy"}));

    log.clear();
    // With a name given, only that registration of b ends; b still hears "y".
    center.removeObserver(&b, NotificationName{"x"});
    center.post(NotificationName{"x"});
    center.post(NotificationName{"y"});
    EXPECT_EQ(log, (std::vector<std::string>{"kept", "by", "cy"}));

    log.clear();
    center.removeObserver(&b);
    // Ends a registration whose token, moved, is still alive. That token's later destruction must
    // do no harm.
    center.removeObserver(&a);
    center.post(NotificationName{"x"});
    center.post(NotificationName{"y"});
    EXPECT_EQ(log, (std::vector<std::string>{"cy"}));
    // Tokens of removed observers are now harmless.
}

TEST_F(NotificationCenterTest, ObserverRemovedDuringDeliveryIsNotCalledAfterwards) {
    // Both are declared empty before the handlers, which capture them by reference and reset them
    // during the first delivery.
    ObserverToken later;
    ObserverToken self;
    auto first = center.addObserver(&a, NotificationName{"n"}, [&](const Notification&) {
        log.push_back("a");
        later.reset();
        center.removeObserver(&c);
    });
    self = center.addObserver(&b, NotificationName{"n"}, [&](const Notification&) {
        log.push_back("b");
        self.reset(); // removing itself while running
    });
    later = center.addObserver(&c, NotificationName{"n"}, record("c token"));
    auto byIdentity = center.addObserver(&c, NotificationName{"n"}, record("c identity"));
    // In the first post a removes both of c's handlers before their turn, and b removes itself.
    // The second post therefore reaches only a, which gives a, b, a.
    center.post(NotificationName{"n"});
    center.post(NotificationName{"n"});
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "a"}));
}

TEST_F(NotificationCenterTest, ObserverAddedDuringDeliveryHearsOnlyLaterPosts) {
    // Keeps the new registrations alive after the handler returns.
    std::vector<ObserverToken> added;
    auto adder = center.addObserver(&a, NotificationName{"n"}, [&](const Notification&) {
        log.push_back("adder");
        added.push_back(center.addObserver(&b, NotificationName{"n"}, record("added")));
    });
    center.post(NotificationName{"n"});
    EXPECT_EQ(log, (std::vector<std::string>{"adder"}));
    // The adder registers a second handler during this post too, but that one must wait for a
    // third, so "added" appears once.
    center.post(NotificationName{"n"});
    EXPECT_EQ(log, (std::vector<std::string>{"adder", "adder", "added"}));
}

// Names nobody observes are dropped without looking them up; the first observer of a name hears
// the very next post, on this thread or another.
TEST_F(NotificationCenterTest, NamesFirstObservedLateAreHeard) {
    for (const char* name : {"fresh", "fresh again", "n"}) {
        SCOPED_TRACE(name);
        log.clear();
        // Posted before the name has an observer, so it must leave no entry and must not keep
        // later posts from being heard.
        center.post(NotificationName{name});
        auto token = center.addObserver(&a, NotificationName{name}, record(name));
        // Joined at once, so the two threads never write to the log at the same time.
        std::thread([&] { center.post(NotificationName{name}); }).join();
        center.post(NotificationName{name});
        EXPECT_EQ(log, (std::vector<std::string>{name, name}));
    }
}

TEST_F(NotificationCenterTest, PostsNestInsideHandlers) {
    auto outer1 = center.addObserver(&a, NotificationName{"outer"}, [&](const Notification&) {
        log.push_back("outer a");
        // The inner post is delivered in full before this handler returns, so "inner b" comes
        // ahead of the second outer handler.
        center.post(NotificationName{"inner"});
    });
    auto inner = center.addObserver(&b, NotificationName{"inner"}, record("inner b"));
    auto outer2 = center.addObserver(&c, NotificationName{"outer"}, [&](const Notification& n) {
        log.push_back("outer c " + std::string(n.name));
    });
    center.post(NotificationName{"outer"});
    EXPECT_EQ(log, (std::vector<std::string>{"outer a", "inner b", "outer c outer"}));
}

TEST_F(NotificationCenterTest, PostsFromSeveralThreadsReachEveryObserver) {
    // Atomic because handlers run on the posting threads, several at once.
    std::atomic<int> calls{0};
    auto t1 = center.addObserver(&a, NotificationName{"tick"}, [&](const Notification&) { ++calls; });
    auto t2 = center.addObserver(&b, NotificationName{"tick"}, [&](const Notification&) { ++calls; });
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&] {
            for (int j = 0; j < 1000; ++j) {
                center.post(NotificationName{"tick"});
                // Churn registrations of another name at the same time.
                auto churn = center.addObserver(&c, NotificationName{"other"}, [](const Notification&) {});
            }
        });
    }
    for (auto& t : threads)
        t.join();
    // Two handlers, four threads and 1000 posts each make 8000 calls, with none lost or doubled.
    EXPECT_EQ(calls.load(), 2 * 4 * 1000);
}

TEST(NotificationCenterDefaultTest, DefaultCenterIsOneObject) {
    EXPECT_EQ(&NotificationCenter::defaultCenter(), &NotificationCenter::defaultCenter());
    int heard = 0;
    // The default center outlives this test. The token is declared after heard and so destroyed
    // first, which ends the registration before the captured counter goes away.
    auto token = NotificationCenter::defaultCenter().addObserver(&heard, NotificationName{"zzTestPing"},
                                                                 [&](const Notification&) { ++heard; });
    NotificationCenter::defaultCenter().post(NotificationName{"zzTestPing"});
    EXPECT_EQ(heard, 1);
}
