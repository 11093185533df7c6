/*
 * Four stateless JSON helpers: three write text, differing in what they escape and in what they
 * give when writing fails, and the fourth reads a dictionary back.
 */
#include "ads/adnet/ADNMacros.h"

#include "ads/adnet/ADN_JXJSON.h"

std::string ADNMacros::jsonify(const platform::Value& value) {
    ADN_JXJSON json;
    auto text = json.stringWithObject(value);
    return text ? *text : std::string();
}

std::string ADNMacros::jsonifyFragment(const platform::Value& value) {
    ADN_JXJSON json;
    auto text = json.stringWithFragment(value);
    // A value that cannot be written becomes the JSON word null, so a script call built round it
    // still has an argument there.
    return text ? escapeForScriptElement(*text) : std::string("null");
}

std::string ADNMacros::jsonForScript(const platform::Value& value) {
    return escapeForScriptElement(jsonify(value));
}

std::optional<platform::Value> ADNMacros::readJson(std::optional<std::string_view> text) {
    if (!text)
        return std::nullopt;
    ADN_JXJSON json;
    auto value = json.objectWithString(*text);
    // An array such as [1] parses but is refused here, so callers may use the result as a
    // dictionary.
    if (!value || !value->isDictionary())
        return std::nullopt;
    return std::move(value).value();
}

std::string ADNMacros::escapeForScriptElement(std::string_view json) {
    std::string out;
    out.reserve(json.size());
    for (size_t i = 0; i < json.size(); ++i) {
        char c = json[i];
        if (c == '<') {
            out.append("\\u003c");
        } else if (c == '\xE2' && i + 2 < json.size() && json[i + 1] == '\x80' &&
                   (json[i + 2] == '\xA8' || json[i + 2] == '\xA9')) {
            out.append(json[i + 2] == '\xA8' ? "\\u2028" : "\\u2029");
            // Skips two of the three bytes; the loop's own step skips the third.
            i += 2;
        } else {
            out.push_back(c);
        }
    }
    return out;
}
