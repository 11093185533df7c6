#pragma once

// A pushed length picker. The value is always metres (`length`); the wheels show whole
// centimetres and halves (metric), whole inches and quarters (imperial), or feet, inches and
// tenths of an inch (imperial with `feetsMode`), from 0 up to `max` metres. What a turn gives is
// held to the stored value's `range`, and the wheels turn to what is kept (a stride's 0,5 cm
// gives 1 cm, a height's 300,5 cm gives 300 cm), so that the settings file reads back what was
// picked. The owner sets `length`, `feetsMode`, `max`, `range`, the callback pairs it wants
// (PickerTargets), `comment` and the title before each push, reads `length` back in its
// callbacks and pops the picker itself.
//
// The interface "raz_LenghtPicker" is loaded at the first showing and kept.

#include "model/StoredRanges.h"
#include "screens/workout/PickerScreen.h"

#include <string>

class LenghtPicker : public SavingPickerScreen {
public:
    enum class Units { Metric, Inches, Feet };
    struct Rows {
        int r0 = 0;
        int r1 = 0;
        int r2 = 0;
        bool operator==(const Rows&) const = default;
    };

    explicit LenghtPicker(Config& config) : SavingPickerScreen(config) {}

    // Rows of the first wheel for a largest value of `max` metres.
    static int wholeRows(Units units, float max);
    // The rows that show `metres`: a fraction that rounds up to the next unit carries into it,
    // and values outside the wheels stand on the nearest end.
    static Rows rowsForLength(float metres, Units units, float max);
    static float lengthForRows(const Rows& rows, Units units);

    void setLength(float metres) { length = metres; }
    void setFeetsMode(bool on) { feetsMode = on; }
    void setMax(float metres) { max = metres; }
    void setRange(StoredRange held) { range = held; }
    Units units() const;

    void viewWillAppear(bool animated) override;
    int numberOfComponentsInPickerView(platform::PickerView& pickerView) override;
    int numberOfRowsInComponent(platform::PickerView& pickerView, int component) override;
    std::string titleForRow(platform::PickerView& pickerView, int row, int component) override;
    double widthForComponent(platform::PickerView& pickerView, int component) override;
    void didSelectRow(platform::PickerView& pickerView, int row, int component) override;

    float max = 3.0f;
    StoredRange range = kHeight;
    bool feetsMode = false;
    float length = 0.0f;
};
