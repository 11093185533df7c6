/*
 * Converts a dictionary to and from the bytes of one notice block. NoticeDictionary wraps it as
 * the archive's root object; unarchiveDictionary decodes that root and hands back its entries or
 * an error.
 */
#include "diagnostics/crash/CRNoticeArchive.h"

#include "platform/foundation/Coding.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"

#include <mutex>

namespace crnotice {

namespace {

// Both names are written into the archives, so changing either would leave notices already on disk
// unreadable.
constexpr const char* kClassName = "CRNoticeDictionary";
constexpr const char* kKey = "dictionary";

class NoticeDictionary final : public platform::Coding {
public:
    explicit NoticeDictionary(platform::Dictionary entries) : dictionary(std::move(entries)) {}
    // A constructor has no error to return, so a root without a dictionary is marked invalid and
    // unarchiveDictionary turns that into EINVAL.
    explicit NoticeDictionary(platform::KeyedUnarchiver& coder) {
        platform::Value value = coder.decodeValue(kKey);
        if (value.isDictionary())
            dictionary = value.asDictionary();
        else
            valid = false;
    }
    std::string className() const override { return kClassName; }
    void encodeWithCoder(platform::KeyedArchiver& coder) const override {
        coder.encodeValue(kKey, platform::Value(dictionary));
    }

    platform::Dictionary dictionary;
    bool valid = true;
};

} // namespace

platform::Expected<platform::Data> archiveDictionary(const platform::Dictionary& dictionary) {
    return platform::archiveRootObject(NoticeDictionary(dictionary));
}

platform::Expected<platform::Dictionary> unarchiveDictionary(const uint8_t* bytes, size_t size) {
    // The class must be registered before the decoder can build it by name; call_once makes
    // concurrent first calls wait for that.
    static std::once_flag registered;
    std::call_once(registered,
                   [] { platform::KeyedUnarchiver::registerClass<NoticeDictionary>(kClassName); });
    auto root = platform::unarchiveObject<NoticeDictionary>(bytes, size);
    if (!root)
        return root.error();
    if (!(*root)->valid)
        return platform::Error{EINVAL, "the block holds no dictionary"};
    return (*root)->dictionary;
}

} // namespace crnotice
