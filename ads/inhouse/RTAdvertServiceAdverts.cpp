// The advert check and download: one block of adverts with their pictures, kept in Caches.
//
// A new block is built beside the stored one and swapped in by renames, the block file last, so a
// failure at any step leaves the stored block as it was and is reported as a failure. Every step
// goes through the file layer, so a run that fails afterwards takes the new block away again.

#include "ads/inhouse/AdvertServiceInternal.h"
#include "ads/inhouse/AdvertSettings.h"
#include "ads/inhouse/RTAdvertService.h"
#include "ads/inhouse/RTAdvertServiceUtils.h"
#include "platform/foundation/FileIO.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Path.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Uuid.h"
#include "sharing/json/JXJSONCategories.h"

#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>
#include <utility>

namespace advertservice {

namespace {

namespace fs = std::filesystem;

// One advert check at a time, so a second one compares against the block the first stored.
std::mutex g_advertLock;
// A failure a test asks the next block's last step to meet (under the advert lock).
std::error_code g_injectedListFailure;

std::error_code takeInjectedListFailure() {
    return std::exchange(g_injectedListFailure, std::error_code());
}

std::string getLastAdvertId() {
    std::string path = RTAdvertService::getLastAdvertPath();
    if (!platform::FileManager::fileExists(path))
        return "-1";
    auto block = platform::readPropertyListFile(path);
    if (!block)
        return "-1";
    std::string id = textForm(block->find("id_adblock"));
    if (id.empty())
        return "-1";
    if (id == "-1" || textForm(block->find("device")) == RTAdvertService::getDeviceIdenty())
        return id;
    return "-1";
}

constexpr std::string_view kScratchPrefix = ".incoming-";

// Scratch folders an earlier check could not remove (an I/O error at its end) hold nothing the
// block names; only the advert lock's holder may call this, as a running check has one.
void removeLeftScratchFoldersLocked() {
    const std::string advertPath = RTAdvertService::getAdvertPath();
    if (!platform::FileManager::isDirectory(advertPath))
        return;
    auto entries = platform::FileManager::contentsOfDirectory(advertPath);
    if (!entries)
        return;
    for (const std::string& name : *entries)
        if (name.starts_with(kScratchPrefix))
            if (auto removed =
                    platform::FileManager::removeItem(platform::appendingPathComponent(advertPath, name));
                !removed)
                platform::log("RTAdvertService: " + removed.error().message);
}

AdvertOutcome failure(platform::Error error) {
    return AdvertOutcome{false, std::move(error)};
}

// A temporary folder that goes away with everything in it unless it was moved into place.
struct ScratchFolder {
    std::string path;
    explicit ScratchFolder(std::string p) : path(std::move(p)) {}
    ~ScratchFolder() {
        if (platform::FileManager::fileExists(path))
            (void)platform::FileManager::removeItem(path);
    }
};

platform::Error folderFailure(const platform::Error& error, const std::string& folder) {
    return platform::Error{error.code, "cannot create " + folder + ": " + error.message};
}

platform::Expected<void> download(const std::string& link, const std::string& file) {
    const AdvertSettings& settings = AdvertSettings::shared();
    const std::string url = RTAdvertService::serviceLink(link);
    if (url.empty())
        return platform::Error{0, "unusable picture link"};
    auto reply = advertrequest::fetchToFile(advertrequest::make(url, settings.requestTimeout), file,
                                            settings.maxPictureBytes);
    if (!reply)
        return reply.error();
    // A picture answered with an HTTP error is the server's error page, not the picture: stored, it
    // would replace the working block with one whose pictures cannot be shown. It fails the
    // download like a picture that came with no bytes, and the stored block stays as it was.
    if (reply->status < 200 || reply->status > 299)
        return platform::Error{reply->status, url + ": HTTP status " + std::to_string(reply->status)};
    std::error_code error;
    if (fs::file_size(file, error) == 0 || error)
        return platform::Error{0, url + ": no bytes"};
    return {};
}

// One advert of a block reply; `ids` holds the ids of the adverts before it.
platform::Expected<AdvertEntry> parseAdvertEntry(const platform::Value& item, std::set<std::string>& ids) {
    if (!item.isDictionary())
        return serviceError(RTAdvertService::kErrorNoAdverts, "No adverts received");
    AdvertEntry entry;
    entry.id = textForm(item.find("id_ad"));
    // The id names a folder: nothing but a plain token, once per block (two adverts of one id
    // would share one folder, and both would show the second's pictures).
    if (!isSafeId(entry.id) || !ids.insert(entry.id).second)
        return serviceError(RTAdvertService::kErrorAdvertId, "Advert advertId parse error");
    struct Field {
        const char* key;
        std::string* field;
        const char* message;
    };
    const Field texts[] = {{"title", &entry.title, "Advert title parse error"},
                           {"text", &entry.text, "Advert text parse error"},
                           {"yesbuttonlink", &entry.link, "Advert url parse error"}};
    for (const auto& t : texts) {
        const platform::Value* value = item.find(t.key);
        if (!value || (!value->isString() && !value->isNumber()))
            return serviceError(RTAdvertService::kErrorNoAdverts, t.message);
        *t.field = textForm(value);
    }
    const Field pictures[] = {{"image_icon", &entry.icon, "Advert icon parse error"},
                              {"image_landscape", &entry.landscape, "Advert landscape image parse error"},
                              {"image_portraite", &entry.portrait, "Advert portrait image parse error"}};
    for (const auto& p : pictures)
        if (const platform::Value* link = item.find(p.key)) {
            *p.field = textForm(link);
            if (p.field->empty()) // named, but no usable link: it cannot be fetched
                return serviceError(RTAdvertService::kErrorNoAdverts, p.message);
        }
    return entry;
}

AdvertOutcome downloadNewAdverts() {
    auto body = fetchText(RTAdvertService::commonQuery(true));
    if (!body)
        return failure(body.error());
    auto parsed = parseAdvertBlock(*body, AdvertSettings::shared().maxAdverts);
    if (!parsed)
        return failure(parsed.error());

    std::string device = RTAdvertService::getDeviceIdenty();
    std::string suffix = RTAdvertServiceUtils::isIphone4() ? "@2x.png" : ".png";
    std::string advertPath = RTAdvertService::getAdvertPath();
    std::string token;
    for (char c : platform::Uuid::newUuidString())
        if (c != '-')
            token += c;
    ScratchFolder scratch(platform::appendingPathComponent(advertPath, std::string(kScratchPrefix) + token));
    std::string newDevice = platform::appendingPathComponent(scratch.path, device);
    if (auto made = platform::FileManager::createDirectory(newDevice); !made)
        return failure(folderFailure(made.error(), newDevice));

    platform::Array kept;
    for (const AdvertEntry& entry : parsed->adverts) {
        std::string folder = platform::appendingPathComponent(newDevice, entry.id);
        if (auto made = platform::FileManager::createDirectory(folder); !made)
            return failure(folderFailure(made.error(), folder));
        const struct {
            const std::string& link;
            const char* name;
            const char* message;
        } pictures[] = {{entry.icon, "icon", "Advert icon parse error"},
                        {entry.landscape, "landscape", "Advert landscape image parse error"},
                        {entry.portrait, "portrait", "Advert portrait image parse error"}};
        for (const auto& picture : pictures) {
            if (picture.link.empty())
                continue;
            std::string file = platform::appendingPathComponent(folder, picture.name + suffix);
            if (auto fetched = download(picture.link, file); !fetched) {
                platform::log(std::string("RTAdvertService: ") + picture.name + " of advert " + entry.id +
                              ": " + fetched.error().message);
                return failure(serviceError(RTAdvertService::kErrorNoAdverts, picture.message));
            }
        }
        // An advert with no page picture is left out without an error.
        if (entry.landscape.empty() && entry.portrait.empty()) {
            (void)platform::FileManager::removeItem(folder);
            continue;
        }
        kept.push_back(platform::Dictionary{{"id_ad", entry.id},
                                            {"title", entry.title},
                                            {"text", entry.text},
                                            {"yesbuttonlink", entry.link}});
    }
    if (parsed->entryError)
        return failure(*parsed->entryError);
    if (kept.empty())
        return failure(serviceError(RTAdvertService::kErrorNoAdverts, "No adverts received"));

    // The new list is made first; then the picture folder is swapped and the list replaced. A
    // step that fails puts back what the steps before it moved, so the stored list never names
    // pictures of another block.
    platform::Dictionary block{
        {"id_adblock", parsed->blockId}, {"device", device}, {"adverts", std::move(kept)}};
    auto listBytes =
        platform::serializePropertyList(platform::Value(std::move(block)), platform::PropertyListFormat::Xml);
    if (!listBytes)
        return failure(platform::Error{listBytes.error().code,
                                       "cannot write the advert block: " + listBytes.error().message});
    std::string current = platform::appendingPathComponent(advertPath, device);
    std::string retired = platform::appendingPathComponent(scratch.path, "retired");
    const bool hadPictures = platform::FileManager::fileExists(current);
    if (hadPictures)
        if (auto moved = platform::FileManager::moveItem(current, retired); !moved)
            return failure(
                platform::Error{moved.error().code, "cannot move " + current + ": " + moved.error().message});
    auto putBack = [&] {
        if (!hadPictures)
            return;
        if (auto undone = platform::FileManager::moveItem(retired, current); !undone)
            platform::log("RTAdvertService: cannot put the stored advert pictures back: " +
                          undone.error().message);
    };
    if (auto moved = platform::FileManager::moveItem(newDevice, current); !moved) {
        putBack();
        return failure(
            platform::Error{moved.error().code, "cannot move the new adverts in: " + moved.error().message});
    }
    const std::string list = RTAdvertService::getLastAdvertPath();
    std::optional<platform::Error> placement;
    if (const std::error_code injected = takeInjectedListFailure())
        placement = platform::Error{injected.value(), injected.message()};
    else if (auto written = platform::writeFileAtomically(list, std::move(*listBytes)); !written)
        placement = written.error();
    if (placement) {
        if (auto undone = platform::FileManager::moveItem(current, newDevice); !undone)
            platform::log("RTAdvertService: cannot take the new advert pictures out: " +
                          undone.error().message);
        else
            putBack();
        return failure(
            platform::Error{placement->code, "cannot put the advert block in place: " + placement->message});
    }
    return AdvertOutcome{true, {}};
}

} // namespace

platform::Expected<AdvertBlock> parseAdvertBlock(const std::string& body, size_t maxAdverts) {
    auto noAdverts = [] { return serviceError(RTAdvertService::kErrorNoAdverts, "No adverts received"); };
    platform::Value reply = JSONValue(body);
    if (!reply.isDictionary() || reply.asDictionary().empty())
        return noAdverts();
    AdvertBlock block;
    block.blockId = textForm(reply.find("id_adblock"));
    const platform::Value* entries = reply.find("adverts");
    if (block.blockId.empty() || !entries || !entries->isArray())
        return noAdverts();
    // A block needs its id, and its adverts come as a list of dictionaries; an entry of another
    // kind, or a text field that is neither text nor a number, is refused like a missing one.
    std::set<std::string> ids;
    for (const platform::Value& item : entries->asArray()) {
        if (block.adverts.size() >= maxAdverts) {
            platform::log("RTAdvertService: the block has more than " + std::to_string(maxAdverts) +
                          " adverts; the rest are left out");
            break;
        }
        auto entry = parseAdvertEntry(item, ids);
        if (!entry) {
            block.entryError = entry.error();
            break;
        }
        block.adverts.push_back(std::move(*entry));
    }
    return block;
}

void failNextBlockPlacement(std::error_code error) {
    std::lock_guard lock(g_advertLock);
    g_injectedListFailure = error;
}

AdvertOutcome checkNewAdverts() {
    std::lock_guard lock(g_advertLock);
    RTAdvertService::checkAdvertsCopied();
    removeLeftScratchFoldersLocked();
    auto body = fetchText(RTAdvertService::commonQuery(true) + "&onlyid=1");
    if (!body)
        return failure(body.error());
    platform::Value reply = JSONValue(*body);
    if (!reply.isArray() || reply.asArray().empty() || !reply.asArray().front().isDictionary())
        return failure(serviceError(RTAdvertService::kErrorNoAdverts, "No adverts received"));
    std::string published = textForm(reply.asArray().front().find("id_adblock"));
    if (published == getLastAdvertId())
        return failure(serviceError(RTAdvertService::kErrorNoNewAdverts, "No new adverts received"));
    return downloadNewAdverts();
}

void removeLeftScratchFolders() {
    // A check under way owns its scratch folder; it removes the others itself.
    std::unique_lock lock(g_advertLock, std::try_to_lock);
    if (lock.owns_lock())
        removeLeftScratchFoldersLocked();
}

} // namespace advertservice
