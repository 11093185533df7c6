#pragma once

// The crash notifier: started once at launch with the crash-report service's key; from then on
// it catches exceptions and signals and offers to send their notices.
//
// For now it remembers how it was started; the handlers, the notice files and the posting to the
// service come with the crash-report work.

#include <optional>
#include <string>

class CRNotifierDelegate;

class CRNotifier {
public:
    struct Started {
        std::string apiKey;
        std::string environmentName;
        bool useSSL = false;
        CRNotifierDelegate* delegate = nullptr;
        bool exceptionHandler = false;
        bool signalHandler = false;
        bool userPrompt = false;
    };

    static void startNotifierWithAPIKey(const std::string& apiKey, const std::string& environmentName,
                                        bool useSSL, CRNotifierDelegate* delegate);
    // How the notifier of this process was started, when it was.
    static const std::optional<Started>& started();
    // Tests: as if the process had just begun.
    static void reset();
};
