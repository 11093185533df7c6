/*
 * Converts a touch's window position into a view's own coordinates.
 */
#include "platform/ui/Touch.h"

#include "platform/ui/View.h"

namespace platform {

Point Touch::locationInView(const View& view) const {
    return view.convertFromWindow(m_windowLocation);
}

} // namespace platform
