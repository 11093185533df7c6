#pragma once

// The common part of the Twitter reply readers: what one reply's reading holds, the walk over the
// reply with libxml2's streaming reader, and the outcome told to the delegate. A reader is made
// through its class's parserWithXML, which reads the whole reply and tells the outcome before it
// returns:
//
//   KWTwitterStatusesParser::parserWithXML(body, this, identifier, requestType, responseType);
//   // ... parsingSucceededForRequest(identifier, responseType, statuses) has arrived
//
// The subclasses (KWTwitterStatusesParser.h) give the element handling of each reply kind. A
// reply that is not well-formed XML, an empty one included, is told as a failure and what had
// been read of it is dropped.

#include "platform/foundation/Expected.h"
#include "platform/foundation/Value.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class KWTwitterParserDelegate {
public:
    virtual ~KWTwitterParserDelegate() = default;
    virtual void parsingSucceededForRequest(const std::string& identifier, int responseType,
                                            const std::vector<platform::Dictionary>& parsedObjects) = 0;
    virtual void parsingFailedForRequest(const std::string& identifier, int responseType,
                                         const platform::Error& error) = 0;
};

// Keeps a reader's outcome as a value, for callers that want it so rather than told.
struct KWTwitterParserOutcome : KWTwitterParserDelegate {
    platform::Expected<std::vector<platform::Dictionary>> result =
        platform::Error{1, "the reply could not be read"};
    void parsingSucceededForRequest(const std::string&, int,
                                    const std::vector<platform::Dictionary>& parsedObjects) override {
        result = parsedObjects;
    }
    void parsingFailedForRequest(const std::string&, int, const platform::Error& error) override {
        result = error;
    }
};

class KWTwitterXMLParser {
public:
    virtual ~KWTwitterXMLParser() = default;
    KWTwitterXMLParser(const KWTwitterXMLParser&) = delete;
    KWTwitterXMLParser& operator=(const KWTwitterXMLParser&) = delete;

    KWTwitterParserDelegate* delegate() const { return m_delegate; }
    const std::string& identifier() const { return m_identifier; }
    int requestType() const { return m_requestType; }
    int responseType() const { return m_responseType; }
    const std::string& xml() const { return m_xml; }
    // One dictionary per top-level item, in document order; empty after a failure.
    const std::vector<platform::Dictionary>& parsedObjects() const { return m_parsedObjects; }
    // The element whose text is being collected; nothing between an end tag and the next start.
    const std::optional<std::string>& lastOpenedElement() const { return m_lastOpenedElement; }
    void setLastOpenedElement(const std::optional<std::string>& name) { m_lastOpenedElement = name; }

protected:
    KWTwitterXMLParser(std::string xml, KWTwitterParserDelegate* delegate, std::string identifier,
                       int requestType, int responseType);

    // A new reader of class Parser over the reply, which has read it and told the outcome.
    template <class Parser>
    static std::unique_ptr<Parser> make(std::string xml, KWTwitterParserDelegate* delegate,
                                        std::string identifier, int requestType, int responseType) {
        std::unique_ptr<Parser> parser(
            new Parser(std::move(xml), delegate, std::move(identifier), requestType, responseType));
        parser->parse();
        return parser;
    }

    // The reader's events; the base does nothing with these.
    virtual void parserDidStartDocument() {}
    virtual void didStartElement(const std::string& /*name*/) {}
    virtual void foundCharacters(const std::string& /*text*/) {}
    // Blanks between tags, which never enter a value.
    virtual void foundIgnorableWhitespace(const std::string& /*blanks*/) {}
    // An attribute declared in the reply's own DTD; attributes are never read.
    virtual void foundAttributeDeclarationWithName(const std::string& /*name*/,
                                                   const std::string& /*element*/,
                                                   const std::string& /*type*/,
                                                   const std::string& /*defaultValue*/) {}
    // Every subclass's end handling starts here: no more text is collected until the next start
    // tag, and the flags and the time the service sends as text become a boolean and a date.
    virtual void didEndElement(const std::string& name);
    // Marks the current dictionary with the request's type, unless it has one already.
    void addSource();

    std::vector<platform::Dictionary> m_parsedObjects;
    // The dictionary receiving the next fields: inside m_parsedObjects, not owned.
    platform::Dictionary* m_currentNode = nullptr;

private:
    void parse();
    void parserDidEndDocument();
    void parseErrorOccurred(const platform::Error& error);

    KWTwitterParserDelegate* m_delegate;
    std::string m_identifier;
    int m_requestType;
    int m_responseType;
    std::string m_xml;
    std::optional<std::string> m_lastOpenedElement;
};

// A reader class of its own kind: its parserWithXML makes one of that class.
template <class Self, class Base> class KWTwitterParserOf : public Base {
public:
    static std::unique_ptr<Self> parserWithXML(std::string xml, KWTwitterParserDelegate* delegate,
                                               std::string identifier, int requestType, int responseType) {
        return KWTwitterXMLParser::make<Self>(std::move(xml), delegate, std::move(identifier), requestType,
                                              responseType);
    }

protected:
    using Base::Base;
};
