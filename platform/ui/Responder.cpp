/*
 * Forwards an ended touch to the next responder and drops it at the chain's end.
 */
#include "platform/ui/Responder.h"

namespace platform {

void Responder::touchesEnded(const Touch& touch) {
    if (Responder* next = nextResponder())
        next->touchesEnded(touch);
}

} // namespace platform
