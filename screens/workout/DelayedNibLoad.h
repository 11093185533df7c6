#pragma once

// The first appearance of a screen whose interface is built late: the busy overlay goes up at
// once and the build runs 0.2 s later, so that the overlay is on screen before the slow work
// starts. The build itself takes the overlay down, whether it succeeded or not.
//
//   void Screen::viewWillAppear(bool animated) {
//       ViewController::viewWillAppear(animated);
//       if (isNibLoaded) { updateControls(); return; }
//       m_nibLoad.restart([this] { loadNibBackground(); });
//   }
//
// However often the screen appears before its build runs, it is built once: a second build would
// replace every outlet while the first interface's views are still on show and in use.
// Destroying the owner's DelayedNibLoad drops a build still waiting.

#include "platform/foundation/DelayedCalls.h"

#include <functional>

class DelayedNibLoad {
public:
    static constexpr double kDelay = 0.2;

    // A build still waiting is dropped and this one waits the full delay again.
    void restart(std::function<void()> load);
    // A build still waiting is kept: a tab shown twice before it is built is built once.
    void startOnce(std::function<void()> load);
    void cancel() { m_later.cancelPreviousPerformRequests(); }
    bool isWaiting() const { return m_later.pendingCount() > 0; }

private:
    platform::DelayedCalls m_later;
};
