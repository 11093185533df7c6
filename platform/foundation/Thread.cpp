#include "platform/foundation/Thread.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

namespace {

thread_local Thread* t_current = nullptr;
thread_local std::string t_name;
thread_local double t_priority = 0.5;

pid_t currentTid() {
    return pid_t(::syscall(SYS_gettid));
}

} // namespace

Thread::Thread(std::string name, std::function<void()> body)
    : m_name(std::move(name)), m_body(std::move(body)) {}

Thread::~Thread() {
    cancel();
    join();
}

void Thread::start() {
    if (m_started.exchange(true))
        return;
    m_thread = std::thread([this] { main(); });
}

void Thread::join() {
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
}

void Thread::main() {
    t_current = this;
    t_name = m_name;
    // The kernel keeps 15 characters of a thread's name; debuggers show that much.
    ::pthread_setname_np(::pthread_self(), m_name.substr(0, 15).c_str());
    m_body();
    m_finished.store(true, std::memory_order_release);
}

Thread* Thread::current() {
    return t_current;
}

std::string Thread::currentName() {
    if (t_name.empty() && isMainThread())
        return "main";
    return t_name;
}

bool Thread::isMainThread() {
    return currentTid() == ::getpid();
}

void Thread::sleepForTimeInterval(double seconds) {
    if (!(seconds > 0.0))
        return;
    // A day at most per call: longer would only hide a unit mistake (and overflow the duration).
    std::this_thread::sleep_for(std::chrono::duration<double>(std::min(seconds, 86400.0)));
}

void Thread::setThreadPriority(double priority) {
    if (std::isnan(priority))
        priority = 0.5;
    t_priority = std::clamp(priority, 0.0, 1.0);
    // 0.5 is nice 0; each tenth is two nice levels. Raising priority above normal needs a
    // privilege we usually lack, so the kernel's refusal is expected and ignored.
    int nice = int(std::lround((0.5 - t_priority) * 20.0));
    (void)::setpriority(PRIO_PROCESS, id_t(currentTid()), nice);
}

double Thread::threadPriority() {
    return t_priority;
}

} // namespace platform
