#pragma once

// A pointer that the records carry for the layers above them without knowing its type: the shell
// puts the modal host and the banner into `Config` as handles, and the screens take them out as
// the type that was put in. Taking one out as another type stops with a message.
//
//   config.modalHook = OpaqueHandle::of(tabBarController);           // shell
//   if (auto* host = config.modalHook.as<platform::ViewController>()) // screen
//       host->presentModalViewController(screen, true);
//
// It owns nothing; whoever sets it clears it before the object goes.

#include <cstdio>
#include <cstdlib>
#include <typeinfo>

class OpaqueHandle {
public:
    OpaqueHandle() = default;

    template <class T> static OpaqueHandle of(T* object) {
        OpaqueHandle handle;
        handle.m_object = object;
        handle.m_type = object ? &typeid(T) : nullptr;
        return handle;
    }

    template <class T> T* as() const {
        if (!m_object)
            return nullptr;
        if (*m_type != typeid(T)) {
            std::fprintf(stderr, "OpaqueHandle: holds %s, asked for %s\n", m_type->name(), typeid(T).name());
            std::abort();
        }
        return static_cast<T*>(m_object);
    }

    // Identity only: whether this handle holds `object`.
    bool holds(const void* object) const { return m_object && m_object == object; }
    explicit operator bool() const { return m_object != nullptr; }

private:
    void* m_object = nullptr;
    const std::type_info* m_type = nullptr;
};
