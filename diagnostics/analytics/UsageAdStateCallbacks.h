#pragma once

// Ad-state completion callbacks: a GET of an address that an ad server handed out, sent on a
// worker thread; one that fails is kept (at most 100, newest kept) and tried again after later
// launch uploads, five attempts in all. The list is written to its file after every change.
//
// Only http(s) addresses on the analytics service's own host are fetched; anything else (another
// host, a file, another scheme) is dropped unsent. The addresses come from outside: fetched as
// given, one could make the application read a file or reach into the user's own network (a host
// name may point anywhere, this machine included), so only the service's own host is trusted.

#include <cstdint>
#include <string>
#include <vector>

class UsageAdStateCallbacks {
public:
    struct Entry {
        std::string url;
        int32_t attempts = 0;
        bool operator==(const Entry&) const = default;
    };
    static constexpr size_t kMaximumSaved = 100;
    static constexpr int32_t kMaximumAttempts = 5;

    static void asyncNotifyAdStateCompleted(const std::string& url);
    // One attempt; true when the service took it.
    static bool sendAdStateCompleted(const Entry& entry);
    static void sendSavedAdStateCallbacks();
    // Takes every equal entry out of the list.
    static void removeAdStateCallbackIfExists(const Entry& entry);
    static std::vector<Entry> savedAdStateCallbacks();
    // Replaces the list and writes it to its file.
    static void setSavedAdStateCallbacks(const std::vector<Entry>& list);
    // Appends, keeps the newest hundred and writes the list.
    static void addToSavedAdStateCallbacks(const Entry& entry);
    // The newest hundred of `list`.
    static std::vector<Entry> removeOldAdStateCallbacksIfNecessary(std::vector<Entry> list);
    static bool isAllowed(const std::string& url);
    // Tests: forgets the list in memory (the file stays).
    static void reset();
};
