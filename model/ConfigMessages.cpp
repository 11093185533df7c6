// Pending service messages kept with the settings.

#include "model/Config.h"
#include "platform/foundation/Unicode.h"
#include "platform/foundation/Uuid.h"

#include <algorithm>

namespace {
constexpr std::string_view kCategoryPrefix = "{CATEGORY}:";
} // namespace

void Config::storeRemoteMessage(const std::vector<std::string>& message) {
    RemoteMessage entry;
    entry.reserve(message.size() + 1);
    entry.push_back(platform::Uuid::newUuidString());
    entry.insert(entry.end(), message.begin(), message.end());
    if (!remoteMessages)
        remoteMessages.emplace();
    remoteMessages->push_back(std::move(entry));
}

void Config::removeRemoteMessage(const std::string& identifier) {
    if (!remoteMessages)
        return;
    std::erase_if(*remoteMessages,
                  [&](const RemoteMessage& entry) { return !entry.empty() && entry.front() == identifier; });
    // No entries means no list at all, as the settings file has always stored it.
    if (remoteMessages->empty())
        remoteMessages.reset();
}

std::optional<std::string> Config::getRemoteMessageCategory(const std::string& text) {
    const size_t prefix = text.find(kCategoryPrefix);
    const size_t blank = text.find(' ');
    if (prefix != 0 || blank == std::string::npos)
        return std::nullopt;
    const size_t start = prefix + kCategoryPrefix.size();
    if (blank < start + 1)
        return std::nullopt;
    if (blank + 1 >= text.size())
        return std::nullopt;
    return text.substr(start, blank - start);
}

std::string Config::getRemoteMessageText(const std::string& text) {
    const size_t blank = text.find(' ');
    if (!getRemoteMessageCategory(text) || blank == std::string::npos)
        return text;
    // At least two characters after the blank, counted as the service counts them (UTF-16 units), so
    // a single accented letter is no text of its own however many bytes it takes.
    std::string after = text.substr(blank + 1);
    if (platform::utf8ToUtf16(after).size() >= 2)
        return after;
    return text;
}
