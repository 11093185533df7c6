#pragma once

// A small line graph: one series drawn as a filled area under a line, newest value at the right
// edge, on an optional grid with an optional "desired" line. The scale is fixed by the owner or
// found in the data (-1 switches a bound or feature to automatic or off). Owners also use it as
// a calculator: prepareData() for a width, then read currentMin and currentMax for their labels.
//
// Calling order: create over a placeholder's frame; set max, min, desired, gridStep and xStep
// (zero is a real setting); then, whenever the data changes, set values and ask for a redraw.
// Every draw prepares the data again.

#include "platform/ui/View.h"

#include <cstdint>
#include <memory>
#include <vector>

class Graph : public platform::View {
public:
    explicit Graph(platform::Rect frame);
    const char* className() const override { return "Graph"; }

    // Shared with the owner, which may hand over one of its own arrays (see share()).
    std::shared_ptr<const std::vector<float>> values;
    float max = 0.0f;
    float min = 0.0f;
    float desired = 0.0f;
    float currentMax = 0.0f;
    float currentMin = 0.0f;
    float gridStep = 0.0f;
    float xStep = 0.0f;
    std::vector<float> processedValues;
    uint32_t processedLength = 0;

    // A reference to an array that outlives the graph's use of it (a series kept in Config).
    static std::shared_ptr<const std::vector<float>> share(const std::vector<float>& series) {
        return std::shared_ptr<const std::vector<float>>(std::shared_ptr<void>(), &series);
    }

    void prepareData(float width);
    void drawRect(platform::GraphicsContext& context, const platform::Rect& rect) override;
    std::string describeState() const override;

private:
    void drawGrid(platform::GraphicsContext& context, uint32_t width, uint32_t height) const;
};
