#pragma once

// A pushed weight wheel in kilograms, with a comment above it. The owner reads `weight` back in
// its callbacks (PickerTargets).

#include "platform/ui/ViewController.h"
#include "screens/workout/PickerTargets.h"

#include <string>

class Config;

class WeightPicker : public platform::ViewController, public PickerTargets {
public:
    explicit WeightPicker(Config& config) : config(&config) {}

    void setWeight(float kilograms) { weight = kilograms; }
    void setComment(std::string text) { comment = std::move(text); }
    // What the wheel and the bar buttons do.
    void wheelChanged(float kilograms) {
        weight = kilograms;
        performUpdate();
    }
    void savePressed() { performSave(); }
    void cancelPressed() { performCancel(); }

    Config* config;
    float weight = 0.0f;
    std::string comment;
};
