/*
 * Translates one length in metres to rows on two or three wheels and back. On showing, the stored
 * length is split into rows and the wheels are set to them. On a turn, all wheels are read, joined
 * into metres, held to the allowed range and split again, and the wheels move if the result needs
 * other rows. The unit system is worked out anew from the settings in each callback, so row
 * counts, titles and conversions have to follow the same three cases.
 */
#include "screens/workout/LenghtPicker.h"

#include "model/Config.h"
#include "model/Converter.h"
#include "model/NumericCasts.h"
#include "platform/foundation/Format.h"
#include "screens/workout/MeterText.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// Far more rows than any body size or stride needs; keeps an absurd `max` from building a
// wheel of millions of rows.
constexpr uint32_t kMostRows = 100000;

// The cap is applied while the number is still unsigned, so the cast to int cannot overflow.
int whole(double x) {
    return static_cast<int>(std::min(truncateToUInt32(x), kMostRows));
}

} // namespace

LenghtPicker::Units LenghtPicker::units() const {
    if (config->isMetric())
        return Units::Metric;
    return feetsMode ? Units::Feet : Units::Inches;
}

// One row more than the largest whole unit, because row 0 stands for zero: a max of 3.0 m gives
// 301 centimetre rows, 0 to 300.
int LenghtPicker::wholeRows(Units units, float max) {
    switch (units) {
    case Units::Metric:
        return whole(max * 100.0f) + 1;
    case Units::Inches:
        return whole(Converter::roundUp(Converter::metersToInches(max), 0)) + 1;
    case Units::Feet:
        return whole(Converter::roundUp(Converter::metersToFeets(max), 0)) + 1;
    }
    return 1;
}

LenghtPicker::Rows LenghtPicker::rowsForLength(float l, Units units, float max) {
    // Written as a negated comparison so that NaN, like zero and negative lengths, lands on the
    // zero rows.
    if (!(l > 0.0f))
        return {};
    Rows rows;
    int wholes = wholeRows(units, max);
    switch (units) {
    case Units::Metric: {
        // Rounding to a tenth comes before the split, so both wheels are taken from the same
        // number: 1.725 m is 172.5 cm, which gives row 172 and the half row.
        float cm = Converter::roundUp(l * 100.0f, 1);
        double fraction = std::fmod(static_cast<double>(cm), 1.0);
        rows.r0 = whole(cm - std::fmod(cm, 1.0f));
        // The threshold lies a little under 0.5 because a half centimetre may come out of the
        // float arithmetic slightly small.
        rows.r1 = fraction >= 0.48 ? 1 : 0;
        if (rows.r0 >= wholes)
            return {wholes - 1, 0, 0};
        return rows;
    }
    case Units::Inches: {
        float inches = Converter::roundUp(Converter::metersToInches(l), 2);
        rows.r0 = whole(inches);
        // The fraction is counted in steps just under a quarter, so a quarter that came out
        // slightly small still counts. The count can reach 4, one more than the wheel has: 0.90 /
        // 0.249 is about 3.6.
        float quarters = static_cast<float>(static_cast<double>(std::fmod(inches, 1.0f)) / 0.249);
        rows.r1 = whole(Converter::roundUp(quarters, 0));
        // 29.90 in is nearer 30 than 29¾: the quarter wheel carries into the inch wheel.
        if (rows.r1 >= 4) {
            rows.r1 = 0;
            ++rows.r0;
        }
        if (rows.r0 >= wholes)
            return {wholes - 1, 3, 0};
        return rows;
    }
    case Units::Feet: {
        float inches = Converter::metersToInches(l);
        rows.r0 = whole(Converter::metersToFeets(l));
        // Inches left over after the whole feet: 1.75 m is 68.9 in and 5.74 ft, so 68 - 60 gives
        // 8, and the tenths wheel gets 9.
        rows.r1 = whole(inches) - whole(Converter::feetsToInches(static_cast<float>(rows.r0)));
        rows.r2 = whole(Converter::roundUp(std::fmod(inches, 1.0f), 1) * 10.0f);
        // Float rounding may leave 4 ft 12 in, 5 ft -1 in or a tenth of 10: carry either way.
        if (rows.r2 >= 10) {
            rows.r2 = 0;
            ++rows.r1;
        }
        // Runs after the tenths have carried, since that carry can itself make 12 inches: 5 ft
        // 11.97 in becomes 5, 12, 0 and then 6, 0, 0.
        while (rows.r1 >= 12) {
            rows.r1 -= 12;
            ++rows.r0;
        }
        // Borrows a foot when the inches are negative, so 5 ft -1 in becomes 4 ft 11 in. With no
        // foot left to borrow, the line after the loop holds the inches at 0.
        while (rows.r1 < 0 && rows.r0 > 0) {
            rows.r1 += 12;
            --rows.r0;
        }
        rows.r1 = std::max(rows.r1, 0);
        if (rows.r0 >= wholes)
            return {wholes - 1, 11, 9};
        return rows;
    }
    }
    return {};
}

// The reverse of rowsForLength: metric rows 172 and 1 give 1.72 + 0.005 = 1.725 m. Rows are not
// checked against the wheels here, so callers pass rows that exist.
float LenghtPicker::lengthForRows(const Rows& rows, Units units) {
    switch (units) {
    case Units::Metric:
        return static_cast<float>(rows.r0) / 100.0f + static_cast<float>(rows.r1 * 0.005);
    case Units::Feet:
        return (Converter::feetsToMeters(static_cast<float>(rows.r0)) +
                Converter::inchesToMeters(static_cast<float>(rows.r1))) +
               Converter::inchesToMeters(static_cast<float>(rows.r2) / 10.0f);
    case Units::Inches:
        return Converter::inchesToMeters(static_cast<float>(rows.r0)) +
               Converter::inchesToMeters(static_cast<float>(rows.r1) * 0.25f);
    }
    return 0.0f;
}

void LenghtPicker::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    loadInterface("raz_LenghtPicker", "raz_stridebar_body_background.png");
    if (!prepareToShow())
        return;
    // Only the wheels are set here; `length` keeps its exact value until the user turns one.
    Units u = units();
    Rows rows = rowsForLength(length, u, max);
    if (u == Units::Feet)
        picker->selectRow(rows.r2, 2, false);
    picker->selectRow(rows.r0, 0, false);
    picker->selectRow(rows.r1, 1, false);
}

int LenghtPicker::numberOfComponentsInPickerView(platform::PickerView&) {
    return units() == Units::Feet ? 3 : 2;
}

// These counts must agree with the largest rows rowsForLength can return: 1 for halves, 3 for
// quarters, 11 for inches and 9 for tenths.
int LenghtPicker::numberOfRowsInComponent(platform::PickerView&, int component) {
    Units u = units();
    if (component == 0)
        return wholeRows(u, max);
    if (component == 1)
        return u == Units::Metric ? 2 : u == Units::Inches ? 4 : 12;
    if (component == 2 && u == Units::Feet)
        return 10;
    return 0;
}

std::string LenghtPicker::titleForRow(platform::PickerView&, int row, int component) {
    static constexpr std::array<const char*, 4> kQuarters{"0", "¼", "½", "¾"};
    Units u = units();
    // Held at 0 before the cast, as a negative row would turn into a huge unsigned number.
    auto value = static_cast<uint32_t>(std::max(row, 0));
    if (component == 0) {
        if (u == Units::Metric)
            return platform::localizedFormat(meterText("lenght_picker__ %u cm"), value);
        return platform::localizedFormat(u == Units::Inches ? "%u''" : "%u'", value);
    }
    if (component == 1) {
        if (u == Units::Metric)
            return value % 2 == 0 ? ",0" : ",5";
        if (u == Units::Inches)
            return value < kQuarters.size() ? kQuarters[value] : "";
        return platform::localizedFormat("%u''", value);
    }
    if (component == 2 && u == Units::Feet)
        return platform::localizedFormat(".%u", value);
    return {};
}

double LenghtPicker::widthForComponent(platform::PickerView&, int component) {
    Units u = units();
    if (component == 0)
        return u == Units::Metric ? 90.0 : 60.0;
    return 50.0;
}

// The row and component passed in are ignored, because the length depends on all wheels together.
void LenghtPicker::didSelectRow(platform::PickerView& pickerView, int, int) {
    Units u = units();
    Rows rows{std::max(pickerView.selectedRowInComponent(0), 0),
              std::max(pickerView.selectedRowInComponent(1), 0),
              u == Units::Feet ? std::max(pickerView.selectedRowInComponent(2), 0) : 0};
    length = range.nearest(lengthForRows(rows, u));
    // A row past the range turns the wheels to the nearest rows it holds, and their value is kept,
    // so what shows is what is stored (½ inch, not the centimetre below it).
    if (const Rows kept = rowsForLength(length, u, max); kept != rows) {
        if (u == Units::Feet)
            pickerView.selectRow(kept.r2, 2, false);
        pickerView.selectRow(kept.r0, 0, false);
        pickerView.selectRow(kept.r1, 1, false);
        // Moving to a row rounds the value, which can carry it just past a bound, so it is held to
        // the range a second time.
        length = range.nearest(lengthForRows(kept, u));
    }
    // Comes last, so that `length` already has its final value when the update goes out.
    performUpdate();
}
