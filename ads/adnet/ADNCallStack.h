#pragma once

// The current thread's call stack as text, for the click-signal module: one line per frame
// below the caller, numbered from 0, the image (executable or library) and the address, then the
// function's name as the dynamic loader knows it (demangled), or "???" where it knows none; a
// name that is not a demangled C++ one (which shows its parameters) gets "()":
//
//   #0  test_ads_adnet                      0x000055d0c1a2b3c4 ADNClickSignals::clickSignals(...)
//   #1  libc.so.6                           0x00007f1a2b3c4d5e __libc_start_main()
//   #2  ??                                  0x0000000000001000 ???()
//
// Every frame of the thread is written, each name whole; the text is empty when memory runs
// out. Addresses are written in full 64-bit width. C++ has no class runtime to look methods up
// in, so every name comes from the loader's symbol tables (functions the loader does not export
// have none).

#include <string>
#include <vector>

class ADNCallStack {
public:
    // The caller's stack (its own frame is line 0); the empty string when there is none.
    static std::string symbolize();

    // The text for these return addresses, the first of which (the capturing frame) is left out;
    // with fewer than two addresses the text is empty.
    static std::string describe(const std::vector<void*>& addresses);
};
