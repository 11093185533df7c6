#pragma once

// The three target-and-method pairs of the shared pickers: save (the Save button), update
// (every wheel change) and cancel (the Cancel button). A pair acts only when both halves are
// set; the picker never pops itself, the owner of the callback does.

#include <functional>

struct PickerTargets {
    const void* saveDelegate = nullptr;
    std::function<void()> saveSelector;
    const void* updateDelegate = nullptr;
    std::function<void()> updateSelector;
    const void* cancelDelegate = nullptr;
    std::function<void()> cancelSelector;

    void performSave() const { perform(saveDelegate, saveSelector); }
    void performUpdate() const { perform(updateDelegate, updateSelector); }
    void performCancel() const { perform(cancelDelegate, cancelSelector); }

private:
    static void perform(const void* target, const std::function<void()>& method) {
        if (target && method)
            method();
    }
};
