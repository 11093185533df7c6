#pragma once

// A pushed length wheel in metres, shown in feet and inches in imperial units when `feetsMode`
// is set, up to `max`. The owner reads `length` back in its callbacks (PickerTargets).

#include "platform/ui/ViewController.h"
#include "screens/workout/PickerTargets.h"

#include <algorithm>
#include <string>

class Config;

class LenghtPicker : public platform::ViewController, public PickerTargets {
public:
    explicit LenghtPicker(Config& config) : config(&config) {}

    void setLength(float metres) { length = metres; }
    void setFeetsMode(bool on) { feetsMode = on; }
    void setMax(float metres) { max = metres; }
    void setComment(std::string text) { comment = std::move(text); }
    void wheelChanged(float metres) {
        length = std::min(metres, max);
        performUpdate();
    }
    void savePressed() { performSave(); }
    void cancelPressed() { performCancel(); }

    Config* config;
    float length = 0.0f;
    bool feetsMode = false;
    float max = 3.0f;
    std::string comment;
};
