/*
 * Turns the ad server's XML reply into an RMReceivedBanner with libxml's event-driven parser,
 * without building a document tree. RMReceivedBannerParser::parse hands libxml a State and a table
 * of callbacks. startElement opens a text buffer, characters fills it, and endElement moves it
 * into the matching field. A malformed reply ends as an error record, whatever status it had
 * announced.
 */
#include "ads/richmedia/RMEnums.h"
#include "ads/richmedia/RMReceivedBanner.h"

#include <climits>
#include <cstring>
#include <libxml/parser.h>
#include <optional>

namespace {

struct State {
    RMReceivedBanner banner;
    // No value means that nothing is being collected, which differs from an element that is open
    // but still empty.
    std::optional<std::string> text; // the element being collected
};

// A new element needs its name here and a branch in endElement; with the name alone, its text is
// collected and dropped. Names are compared with regard to case.
const char* const kCollected[] = {"sessionid", "mediadata", "beacon", "mediafile", "adtext",
                                  "link",      "code",      "desc",   "status"};

bool collected(const char* name) {
    for (const char* c : kCollected)
        if (std::strcmp(name, c) == 0)
            return true;
    return false;
}

// libxml passes names and values alternately, ended by a null, and a null array when there are no
// attributes. A null result means the attribute is absent, while an attribute without a value
// gives "".
const char* attribute(const xmlChar** attributes, const char* name) {
    for (int i = 0; attributes && attributes[i]; i += 2)
        if (std::strcmp(reinterpret_cast<const char*>(attributes[i]), name) == 0)
            return attributes[i + 1] ? reinterpret_cast<const char*>(attributes[i + 1]) : "";
    return nullptr;
}

void startElement(void* context, const xmlChar* nameBytes, const xmlChar** attributes) {
    auto* state = static_cast<State*>(context);
    const char* name = reinterpret_cast<const char*>(nameBytes);
    if (collected(name))
        state->text = std::string();
    if (std::strcmp(name, "ad") == 0)
        if (const char* type = attribute(attributes, "type"))
            state->banner.adType = RMAdTypeEnumConverter::valueForString(type);
    if (std::strcmp(name, "action") == 0)
        if (const char* target = attribute(attributes, "target"))
            state->banner.clickUrl = target;
}

void endElement(void* context, const xmlChar* nameBytes) {
    auto* state = static_cast<State*>(context);
    if (!state->text)
        return;
    std::string name = reinterpret_cast<const char*>(nameBytes);
    // The end of an uncollected child leaves the buffer open, so <desc>No <b>ad</b></desc> gives
    // "No ad".
    if (!collected(name.c_str()))
        return;
    std::string text = std::move(*state->text);
    // Moving the string out leaves the optional engaged; without the reset, text between elements
    // would still be collected.
    state->text.reset();
    RMReceivedBanner& b = state->banner;
    // Beacons add up, while for the other elements a repeated one overwrites the earlier value. A
    // reply without a status element keeps the record's initial 1, an error.
    if (name == "sessionid")
        b.sessionId = text;
    else if (name == "status")
        b.status = RMBannerStatusEnumConverter::valueForString(text);
    else if (name == "mediadata")
        b.richMediaData = text;
    else if (name == "beacon")
        b.beacons.push_back(text);
    else if (name == "mediafile")
        b.mediaFile = text;
    else if (name == "adtext")
        b.adText = text;
    else if (name == "link")
        b.imageUrl = text;
    else if (name == "code")
        b.errorCode = RMErrorCodeEnumConverter::valueForString(text);
    else if (name == "desc")
        b.errorMessage = text;
}

// libxml may deliver one element's text in several pieces, so each is appended. The bytes have no
// terminating zero, hence the explicit length.
void characters(void* context, const xmlChar* bytes, int length) {
    auto* state = static_cast<State*>(context);
    if (state->text && length > 0)
        state->text->append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
}

// External entities are never fetched, and no entity is expanded into the reply.
xmlEntityPtr noEntity(void*, const xmlChar*) {
    return nullptr;
}
xmlParserInputPtr noExternalEntity(void*, const xmlChar*, const xmlChar*) {
    return nullptr;
}

} // namespace

RMReceivedBanner RMReceivedBannerParser::parse(std::string_view reply) const {
    State state;
    xmlSAXHandler sax;
    // Callbacks left null are skipped. The zeroed initialized field also lacks the SAX2 marker,
    // which makes libxml use the plain startElement and endElement pair.
    std::memset(&sax, 0, sizeof sax);
    sax.startElement = startElement;
    sax.endElement = endElement;
    sax.characters = characters;
    sax.cdataBlock = characters;
    sax.getEntity = noEntity;
    sax.resolveEntity = noExternalEntity;
    // xmlParseChunk takes its length as an int, so a larger size would not survive the cast below.
    if (reply.size() > static_cast<size_t>(INT_MAX)) {
        state.banner.status = 1;
        state.banner.errorCode = 5;
        state.banner.errorMessage = "reply too large";
        return state.banner;
    }
    xmlParserCtxtPtr context = xmlCreatePushParserCtxt(&sax, &state, nullptr, 0, nullptr);
    if (!context) {
        state.banner.status = 1;
        state.banner.errorCode = 5;
        state.banner.errorMessage = "no XML parser";
        return state.banner;
    }
    xmlCtxtUseOptions(context, XML_PARSE_NONET | XML_PARSE_NOWARNING | XML_PARSE_NOERROR);
    // The final 1 says that no more data follows, so a reply cut off in the middle is reported as
    // malformed, and so is an empty one.
    int result = xmlParseChunk(context, reply.data(), static_cast<int>(reply.size()), 1);
    if (result != 0 || !context->wellFormed) {
        const xmlError* error = xmlCtxtGetLastError(context);
        // The error belongs to the context, so its text is copied before the context is freed.
        // libxml ends its messages with a line break, which the loop strips.
        std::string message = error && error->message ? error->message : "malformed reply";
        while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
            message.pop_back();
        // Overrides a success read before the fault, so the connector, which requests beacons only
        // at status 0, sends none.
        state.banner.status = 1;
        state.banner.errorCode = 5;
        state.banner.errorMessage = message;
        state.text.reset();
    }
    xmlFreeParserCtxt(context);
    return state.banner;
}
