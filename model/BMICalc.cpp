#include "model/BMICalc.h"

#include "model/Config.h"
#include "platform/foundation/Bundle.h"

#include <array>
#include <cmath>

namespace {

struct Band {
    float from; // km/h, inclusive
    float factor;
};

// 2.5, 3, 3.5, 4, 4.6, 5, 6, 8 and 10 mph in km/h. The edges are compared in single precision,
// so a speed shown as 4.02 km/h is in the 4.02 band.
constexpr std::array kBands{
    Band{16.09f, 16.0f}, Band{12.87f, 13.5f}, Band{9.66f, 10.0f}, Band{8.05f, 8.0f},  Band{7.4f, 6.0f},
    Band{6.44f, 5.0f},   Band{5.63f, 4.0f},   Band{4.83f, 3.5f},  Band{4.02f, 2.75f},
};

// The activity classes share those edges, in single precision too: 9.66 km/h is running.
constexpr float kJoggingFrom = 6.44f;
constexpr float kRunningFrom = 9.66f;

float metabolicFactor(float speed) {
    if (std::isnan(speed) || speed < 0.0f)
        return 0.0f;
    if (speed == 0.0f)
        return 1.55f;
    for (const Band& band : kBands) {
        if (speed >= band.from)
            return band.factor;
    }
    return 2.0f;
}

} // namespace

float BMICalc::calculateCalories(float speed) const {
    return metabolicFactor(speed) * 3.5f * config->getWeight() / 200.0f;
}

int32_t BMICalc::detectMode(float speed) const {
    if (!(speed > 0.0f))
        return 0;
    if (speed < kJoggingFrom)
        return 1;
    if (speed < kRunningFrom)
        return 2;
    return 3;
}

float BMICalc::getBMI() const {
    return config->getWeight() / (config->getHeight() * config->getHeight());
}

platform::Color BMICalc::getBMIColor() const {
    static constexpr platform::Color kYellow{253.0 / 255.0, 226.0 / 255.0, 113.0 / 255.0, 1.0};
    const float bmi = getBMI();
    if (std::isnan(bmi))
        return platform::Color::whiteColor();
    if (bmi < 18.5f)
        return kYellow;
    if (bmi < 25.0f)
        return platform::Color::greenColor();
    if (bmi < 30.0f)
        return kYellow;
    return platform::Color::redColor();
}

std::string BMICalc::getBMIDesc() const {
    // Adult categories only; an age never entered counts as unknown, not as the default age.
    if (!(config->age >= 18.0f))
        return {};
    const float bmi = getBMI();
    if (std::isnan(bmi))
        return {};
    const char* key = bmi < 18.5f   ? "zirezudiz__ Underweight"
                      : bmi < 25.0f ? "zirezudiz__ Normal Weight"
                      : bmi < 30.0f ? "zirezudiz__ Overweight"
                                    : "zirezudiz__ Obese";
    return platform::Bundle::main().localizedStringForKey(key, "");
}

float BMICalc::getIdealWeightBMIMin() const {
    return config->getHeight() * config->getHeight() * 18.5f;
}

float BMICalc::getIdealWeightBMIMax() const {
    return config->getHeight() * config->getHeight() * 24.9f;
}

float BMICalc::getPeopleIdealBMI() const {
    const float heightSquared = config->getHeight() * config->getHeight();
    if (config->isMen)
        return (0.5f * config->getWeight()) / heightSquared + 11.5f;
    return (0.4f * config->getWeight()) / heightSquared + 0.03f * config->getAge() + 11.0f;
}

float BMICalc::getPeopleIdealBMIWeight() const {
    return getPeopleIdealBMI() * config->getHeight() * config->getHeight();
}

float BMICalc::getIdealWeight() const {
    const float height = config->getHeight();
    const float base = config->isMen ? 50.0f : 49.0f;
    const float perInch = config->isMen ? 2.3f : 1.7f;
    // Five feet or less (and an unreadable height) get the base weight.
    if (!(height > 1.524f))
        return base;
    return base + perInch * (height - 1.524f) / 0.0254f;
}
