// The Twitter reply readers on arbitrary bytes: both reader families, every reply kind, and the
// reply date. A reply from the network must give a list or an error, never a crash.
#include "sharing/twitter/KWTwitterLibXMLParser.h"
#include "sharing/twitter/KWTwitterStatusesParser.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string xml(reinterpret_cast<const char*>(data), size);
    (void)KWTwitterParseStatuses(xml, 1);
    (void)KWTwitterParseUsers(xml, 2);
    (void)KWTwitterParseMessages(xml, 3);
    (void)KWTwitterParseUserLists(xml, 4);
    (void)KWTwitterParseMisc(xml);
    (void)KWTwitterParseSocialGraph(xml, 5);
    KWTwitterParseDate(xml);
    for (auto kind :
         {KWTwitterLibXMLKind::Statuses, KWTwitterLibXMLKind::Users, KWTwitterLibXMLKind::Messages,
          KWTwitterLibXMLKind::Misc, KWTwitterLibXMLKind::SocialGraph})
        (void)KWTwitterLibXMLParse(kind, xml, 6);
    return 0;
}
