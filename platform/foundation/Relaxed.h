#pragma once

// A single value that one thread writes and another reads on its own, with no need to agree with
// any other value: a setting the pacer thread polls while the main thread changes it. Reads and
// writes are relaxed atomics, so they never tear and never race, and cost what a plain access
// costs. It reads and assigns like the plain value:
//
//   platform::Relaxed<float> pacerSpeed{5.0f};
//   pacerSpeed = 6.0f;             // main thread
//   float target = pacerSpeed;     // pacer thread
//
// There is no read-modify-write: a value with two writers needs a real atomic or a lock.

#include <atomic>
#include <iosfwd>

namespace platform {

template <typename T> class Relaxed {
public:
    explicit Relaxed(T value = T{}) : m_value(value) {}
    Relaxed(const Relaxed& other) : m_value(other.load()) {}
    Relaxed& operator=(const Relaxed& other) {
        store(other.load());
        return *this;
    }
    Relaxed& operator=(T value) {
        store(value);
        return *this;
    }

    operator T() const { return load(); }
    T load() const { return m_value.load(std::memory_order_relaxed); }
    void store(T value) { m_value.store(value, std::memory_order_relaxed); }

    friend std::ostream& operator<<(std::ostream& out, const Relaxed& value) { return out << value.load(); }

private:
    std::atomic<T> m_value;
    static_assert(std::atomic<T>::is_always_lock_free, "a shared setting must not take a lock");
};

} // namespace platform
