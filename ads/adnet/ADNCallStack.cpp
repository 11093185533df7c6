/*
 * Turns return addresses into readable lines. symbolize() captures the thread's stack and hands it
 * to describe(), which drops the capturing frame and, for each other address, looks up image and
 * symbol through the dynamic loader and formats one line. Failed lookups keep placeholders, so no
 * frame is skipped.
 */
#include "ads/adnet/ADNCallStack.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <memory>
#include <new>

namespace {

struct Record {
    void* address = nullptr;
    std::string name;  // "???" when the loader knows no symbol
    std::string image; // the last path component, "??" when unknown
    bool mangled = false;
};

std::string demangled(const char* symbol, bool& wasMangled) {
    int status = 0;
    // __cxa_demangle allocates its result with malloc, hence free as the deleter. A plain C name
    // gives a non-zero status and is returned as it came.
    std::unique_ptr<char, decltype(&std::free)> text(abi::__cxa_demangle(symbol, nullptr, nullptr, &status),
                                                     &std::free);
    wasMangled = status == 0 && text;
    return wasMangled ? std::string(text.get()) : std::string(symbol);
}

Record record(void* address) {
    Record r{address, "???", "??", false};
    Dl_info info{};
    if (::dladdr(address, &info) == 0)
        return r;
    if (info.dli_fname && *info.dli_fname) {
        std::string path(info.dli_fname);
        size_t slash = path.rfind('/');
        r.image = slash == std::string::npos ? path : path.substr(slash + 1);
    }
    if (info.dli_sname && *info.dli_sname)
        r.name = demangled(info.dli_sname, r.mangled);
    return r;
}

std::string line(unsigned number, const Record& r) {
    // The padded columns take 59 characters in all; the function name is appended outside the
    // buffer and so is never cut.
    char head[80];
    std::snprintf(head, sizeof head, "#%-2u %-35s 0x%016" PRIxPTR " ", number, r.image.c_str(),
                  reinterpret_cast<uintptr_t>(r.address));
    // A demangled C++ name already shows its parameter list; a plain C name gets the call form.
    std::string text = head + r.name;
    if (!r.mangled)
        text += "()";
    return text;
}

} // namespace

std::string ADNCallStack::describe(const std::vector<void*>& addresses) {
    if (addresses.size() < 2)
        return {};
    std::string text;
    // Three addresses give lines #0 and #1: the first is skipped and the numbering moves down by
    // one.
    for (size_t i = 1; i < addresses.size(); ++i) {
        if (i > 1)
            text += "\n";
        text += line(static_cast<unsigned>(i - 1), record(addresses[i]));
    }
    return text;
}

std::string ADNCallStack::symbolize() {
    try {
        // backtrace() fills only the room it is given: the room doubles until the whole stack fits.
        std::vector<void*> frames(128);
        for (;;) {
            int depth = ::backtrace(frames.data(), static_cast<int>(frames.size()));
            if (depth <= 0)
                return {};
            // A completely filled buffer may have cut the stack short, so 128 frames out of 128
            // lead to another try with 256.
            if (static_cast<size_t>(depth) < frames.size()) {
                frames.resize(static_cast<size_t>(depth));
                return describe(frames);
            }
            frames.resize(frames.size() * 2);
        }
    } catch (const std::bad_alloc&) {
        return {};
    }
}
