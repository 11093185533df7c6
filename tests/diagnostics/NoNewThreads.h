#pragma once

// While one lives, no new thread of the process can start: the default stack asked for is larger
// than any address space, so std::thread throws std::system_error. Threads a test relies on
// (a loopback peer's workers) must be running before.

#include <cstddef>
#include <pthread.h>

class NoNewThreads {
public:
    NoNewThreads() {
        pthread_getattr_default_np(&m_saved);
        pthread_attr_t huge;
        pthread_attr_init(&huge);
        pthread_attr_setstacksize(&huge, size_t(1) << 50);
        pthread_setattr_default_np(&huge);
        pthread_attr_destroy(&huge);
    }
    ~NoNewThreads() {
        pthread_setattr_default_np(&m_saved);
        pthread_attr_destroy(&m_saved);
    }
    NoNewThreads(const NoNewThreads&) = delete;
    NoNewThreads& operator=(const NoNewThreads&) = delete;

private:
    pthread_attr_t m_saved;
};
