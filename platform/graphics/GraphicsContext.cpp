#include "platform/graphics/GraphicsContext.h"

namespace platform {

namespace {
// Drawing happens on the main thread only.
GraphicsContext* g_current = nullptr;
} // namespace

GraphicsContext* GraphicsContext::current() {
    return g_current;
}

GraphicsContext::CurrentScope::CurrentScope(GraphicsContext& context) : m_previous(g_current) {
    g_current = &context;
}

GraphicsContext::CurrentScope::~CurrentScope() {
    g_current = m_previous;
}

} // namespace platform
