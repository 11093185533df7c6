#pragma once

// Calories per minute and the activity class from a speed, and the body-mass index with its
// category and ideal weights, all from the body figures the settings hold at the moment of the
// call (nothing is cached). Single precision throughout, as the stored figures are.

#include "platform/graphics/Color.h"

#include <cstdint>
#include <string>

class Config;

class BMICalc {
public:
    explicit BMICalc(Config& config) : config(&config) {}
    // Nothing to let go: the settings are only borrowed.
    void deInit() {}

    float calculateCalories(float speed) const;
    int32_t detectMode(float speed) const;
    float getBMI() const;
    std::string getBMIDesc() const;
    // The category's colour, without the age test of the text: yellow on both sides of normal.
    platform::Color getBMIColor() const;
    float getIdealWeightBMIMin() const;
    float getIdealWeightBMIMax() const;
    float getPeopleIdealBMI() const;
    float getPeopleIdealBMIWeight() const;
    float getIdealWeight() const;

    Config* config;
};
