/*
 * Puts the toolkit's controls through calls made by code and through the user-side calls
 * (userSlide, typeText, userDrag and the like), then checks their values, events, state text and
 * drawing. Drawing is mostly checked through a RecordingContext, whose drawText entries are read
 * back as text, so those tests need no pixels. The bar button glyphs are the exception: they are
 * rendered into a bitmap and examined pixel by pixel. Tables of named cases run under
 * SCOPED_TRACE, so a failure tells which case broke. Each test builds its own controls, but the
 * time zone test also changes the process environment and has to put it back.
 */
#include "platform/foundation/Calendar.h"
#include "platform/foundation/PropertyList.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/CairoContext.h"
#include "platform/graphics/RecordingContext.h"
#include "platform/ui/BarButtonSystemImage.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/Label.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <vector>

using namespace platform;

namespace {

// Counts the events a control sends, by kind.
struct Events {
    // One list is shared by the watched controls, so its order is the order of events across them,
    // not per control.
    std::vector<std::string> seen;
    // The handlers capture this, so the struct must stay where it is while a watched control can
    // still send events.
    void watch(Control& control) {
        control.addTarget(
            this, [this](Control&) { seen.push_back("value"); }, ControlEvent::ValueChanged);
        control.addTarget(
            this, [this](Control&) { seen.push_back("editing"); }, ControlEvent::EditingChanged);
        control.addTarget(
            this, [this](Control&) { seen.push_back("ended"); }, ControlEvent::EditingDidEnd);
    }
};

} // namespace

TEST(ControlsTest, sliderHoldsItsValueBetweenTheBounds) {
    struct Case {
        const char* name;
        float minimum, maximum, set, expected;
    };
    // The last row sets a minimum of 5 and then a maximum of 1: with no value fitting both, 3
    // becomes 5, so the minimum wins. The row above it expects 0 because a new slider starts there
    // and a NaN must not replace it.
    const Case cases[] = {
        {"inside", 10, 100, 37.8f, 37.8f},
        {"below", 10, 100, 2, 10},
        {"above", 0.5f, 5, 7, 5},
        {"exactly the top", 0.5f, 5, 5, 5},
        {"not a number keeps the old value", 0, 1, NAN, 0},
        {"bounds the wrong way round", 5, 1, 3, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Slider slider;
        // Bounds go in before the value, so the clamping under test is the one done by setValue.
        slider.setMinimumValue(c.minimum);
        slider.setMaximumValue(c.maximum);
        slider.setValue(c.set);
        // A NaN compares unequal to everything, so a slider that had stored one would fail here.
        EXPECT_FLOAT_EQ(slider.value(), c.expected);
    }

    // Narrowing the range moves the value in.
    Slider slider;
    slider.setMaximumValue(100);
    slider.setValue(80);
    // The value 80 drops to 50 with no further setValue call.
    slider.setMaximumValue(50);
    EXPECT_FLOAT_EQ(slider.value(), 50);
    // The new minimum, 60, lies above the maximum of 50; the value follows the minimum, as in the
    // reversed case of the table.
    slider.setMinimumValue(60);
    EXPECT_FLOAT_EQ(slider.value(), 60);
}

TEST(ControlsTest, onlyAUsersMoveSendsEventsAndADisabledControlIgnoresTheUser) {
    Slider slider;
    slider.setMaximumValue(10);
    SegmentedControl segments({}, {"Off", "Speed", "Pace", "Rate"});
    TextField field;
    Switch toggle;
    DatePicker picker;
    Events events;
    // The element type is spelled out because pointers to five different classes give a bare
    // braced list no common type to deduce.
    for (Control* c : std::initializer_list<Control*>{&slider, &segments, &field, &toggle, &picker})
        events.watch(*c);

    // From code: no events.
    slider.setValue(3);
    // The values set from code differ from the ones the user picks afterwards, so each later user
    // call is a real change and has a reason to send an event.
    segments.setSelectedSegmentIndex(1);
    field.setText("typed by code");
    toggle.setOn(true);
    picker.setDate(Date(100));
    EXPECT_TRUE(events.seen.empty());

    slider.userSlide(4);
    segments.userSelect(2);
    field.typeText("Jane");
    toggle.userToggle();
    picker.userChooseDate(Date(200));
    // Typing accounts for two entries, "editing" and then "ended", and the other four controls for
    // one "value" each, which makes six in the order of the calls.
    EXPECT_EQ(events.seen,
              (std::vector<std::string>{"value", "value", "editing", "ended", "value", "value"}));
    EXPECT_FLOAT_EQ(slider.value(), 4);
    EXPECT_EQ(segments.selectedSegmentIndex(), 2);
    // Typed text replaces what the field held; it is not appended to "typed by code".
    EXPECT_EQ(field.text(), "Jane");
    // Code had switched it on, so one user toggle leaves it off.
    EXPECT_FALSE(toggle.isOn());
    EXPECT_EQ(picker.date(), Date(200));

    // Emptied so that the next check sees only what is sent after the controls are disabled.
    events.seen.clear();
    for (Control* c : std::initializer_list<Control*>{&slider, &segments, &field, &toggle, &picker})
        c->setEnabled(false);
    // These calls again ask for values other than the current ones. A control that overlooked its
    // disabled state would therefore show up in its value as well as in the event list.
    slider.userSlide(9);
    segments.userSelect(3);
    field.typeText("Joe");
    toggle.userToggle();
    picker.userChooseDate(Date(300));
    EXPECT_TRUE(events.seen.empty());
    EXPECT_FLOAT_EQ(slider.value(), 4);
    EXPECT_EQ(segments.selectedSegmentIndex(), 2);
    EXPECT_EQ(field.text(), "Jane");
    EXPECT_FALSE(toggle.isOn());
    EXPECT_EQ(picker.date(), Date(200));
}

TEST(ControlsTest, segmentsKeepTheirSelectionThroughEdits) {
    SegmentedControl segments({}, {"Off", "Speed"});
    Events events;
    events.watch(segments);
    // Having segments does not imply a selection: none is chosen until code or the user picks one.
    EXPECT_EQ(segments.selectedSegmentIndex(), SegmentedControl::kNoSegment);

    segments.userSelect(1);
    // Choosing the segment already chosen changes nothing.
    segments.userSelect(1);
    // With two segments, 2 is one past the last index. Neither this nor -1 sends an event or
    // clears the selection, which stays at 1.
    segments.userSelect(2);
    segments.userSelect(-1);
    EXPECT_EQ(events.seen, (std::vector<std::string>{"value"}));

    // Inserting before the selection moves it along with its segment.
    segments.insertSegmentWithTitle("Rate", 0);
    // The titles are now Rate, Off, Speed, so the selected Speed has gone from index 1 to index 2.
    EXPECT_EQ(segments.selectedSegmentIndex(), 2);
    EXPECT_EQ(segments.titleForSegmentAtIndex(2), "Speed");
    // An index beyond the end appends: 99 puts Pace at index 3, and the selection in front of it
    // does not shift.
    segments.insertSegmentWithTitle("Pace", 99);
    EXPECT_EQ(segments.titleForSegmentAtIndex(3), "Pace");
    EXPECT_EQ(segments.selectedSegmentIndex(), 2);

    segments.setTitle("Pacer \"off\"", 1);
    // Index 4 is one past the four segments, so the title is dropped and nothing is added, as the
    // state text below confirms.
    segments.setTitle("nowhere", 4);
    // Quotes inside a title are escaped with a backslash, so a title cannot be mistaken for the
    // end of its own string.
    EXPECT_EQ(segments.describeState(),
              " segments=[\"Rate\",\"Pacer \\\"off\\\"\",\"Speed\",\"Pace\"] selected=2");
    // Out of range from code clears the selection, whereas an out of range userSelect leaves it
    // alone.
    segments.setSelectedSegmentIndex(4);
    EXPECT_EQ(segments.selectedSegmentIndex(), SegmentedControl::kNoSegment);
    // A segment is selected first so that removeAllSegments has a selection to clear.
    segments.setSelectedSegmentIndex(0);
    segments.removeAllSegments();
    EXPECT_EQ(segments.numberOfSegments(), 0);
    EXPECT_EQ(segments.selectedSegmentIndex(), SegmentedControl::kNoSegment);
}

TEST(ControlsTest, textFieldShowsItsPlaceholderOnlyWhenEmpty) {
    TextField field;
    field.setPlaceholder("Name");
    // The state text lists the text and the placeholder separately, and the placeholder remains
    // listed once the field holds text.
    EXPECT_EQ(field.describeState(), " text=\"\" placeholder=\"Name\"");
    field.typeText("two\nlines");
    EXPECT_EQ(field.text(), "two\nlines");
    // The line break is kept as it is in text() but written as a backslash and n here, which keeps
    // the state on one line.
    EXPECT_EQ(field.describeState(), " text=\"two\\nlines\" placeholder=\"Name\"");
}

TEST(ControlsTest, returnInATextFieldAsksItsDelegate) {
    // Declared before the field, so it is destroyed after it and the pointer given to setDelegate
    // stays valid for the field's whole life.
    struct Keeping : TextFieldDelegate {
        int asked = 0;
        bool textFieldShouldReturn(TextField&) override {
            ++asked;
            return false;
        }
    } keeping;
    TextField field;
    field.setDelegate(&keeping);
    // Typing finishes with Return, so the delegate is asked once without a call to pressReturn.
    field.typeText("a");
    EXPECT_EQ(keeping.asked, 1);
    EXPECT_TRUE(field.isEditing()); // the delegate did not put the keyboard away
    // With no delegate to refuse, Return ends editing. The count staying at 1 shows that the
    // former delegate is no longer asked.
    field.setDelegate(nullptr);
    field.pressReturn();
    EXPECT_FALSE(field.isEditing());
    EXPECT_EQ(keeping.asked, 1);
}

TEST(ControlsTest, datePickerHoldsAUsersChoiceInsideItsBounds) {
    struct Case {
        const char* name;
        std::optional<Date> minimum, maximum;
        Date chosen, expected;
    };
    // An empty optional leaves that side open, so with only a maximum of 5000 the date -1 passes
    // unchanged. With both bounds set, 10 is raised to 1000 and 9000 is lowered to 5000.
    const Case cases[] = {
        {"no bounds", std::nullopt, std::nullopt, Date(-5e8), Date(-5e8)},
        {"before the minimum", Date(1000), Date(5000), Date(10), Date(1000)},
        {"after the maximum", Date(1000), Date(5000), Date(9000), Date(5000)},
        {"on the bounds", Date(1000), Date(5000), Date(5000), Date(5000)},
        {"only a maximum", std::nullopt, Date(5000), Date(-1), Date(-1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DatePicker picker;
        picker.setMinimumDate(c.minimum);
        picker.setMaximumDate(c.maximum);
        picker.userChooseDate(c.chosen);
        EXPECT_EQ(picker.date(), c.expected);
    }

    // The wheel reads in local time, in the mode's fields.
    std::string savedZone = std::getenv("TZ") ? std::getenv("TZ") : "UTC";
    // The C library rereads TZ on tzset, so the two calls belong together, both here and at the
    // restore.
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    DatePicker picker;
    // Berlin's clocks went from 02:00 to 03:00 on this morning, so 03:30 is already summer time.
    // Reading the date back with the winter offset would give 02:30.
    picker.setDate(Calendar::localDate(2012, 3, 25, 3, 30));
    picker.setDatePickerMode(DatePicker::Mode::Date);
    EXPECT_EQ(picker.describeState(), " date=2012-03-25");
    // Changing the mode changes only which fields are written; the date itself is kept, as the
    // combined mode shows afterwards.
    picker.setDatePickerMode(DatePicker::Mode::Time);
    EXPECT_EQ(picker.describeState(), " date=03:30");
    picker.setDatePickerMode(DatePicker::Mode::DateAndTime);
    picker.setEnabled(false);
    EXPECT_EQ(picker.describeState(), " date=2012-03-25 03:30 disabled");
    // Later tests in the same process would otherwise run in Berlin time. The checks above are
    // EXPECT and not ASSERT, so a failed one still gets this far.
    setenv("TZ", savedZone.c_str(), 1);
    tzset();
}

// A long text wraps at blanks inside the view, a word wider than the view breaks between
// characters, and every line keeps its words in order.
TEST(ControlsTest, textViewWrapsEveryLineInsideItsWidth) {
    const Font font = Font::systemFontOfSize(15);
    struct Case {
        const char* name;
        std::string text;
        // A lower bound and not an exact count, because where lines break depends on the measured
        // widths of the font.
        size_t leastLines;
    };
    // Empty text still gives one line, and the blank line between "two" and "four" counts as a
    // line of its own, hence four.
    const Case cases[] = {
        {"empty", "", 1},
        {"short", "Easy run", 1},
        {"a paragraph",
         "Hill repeats in the park, windy from the west, legs heavy after yesterday's long run", 3},
        {"a word wider than the view", std::string(120, 'w'), 3},
        {"lines of their own", "one\ntwo\n\nfour", 4},
        {"accents broken whole", std::string(60, 'x') + "\xC3\xA9\xC3\xA9\xC3\xA9" + std::string(60, 'x'), 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto lines = TextView::wrappedLines(c.text, font, 292.0);
        EXPECT_GE(lines.size(), c.leastLines);
        std::string joined;
        for (const std::string& line : lines) {
            EXPECT_LE(font.measure(line).width, 292.0) << line;
            joined += line;
        }
        // Wrapping may drop the blank at a break, so blanks are taken out of both sides: "Easy
        // run" is compared as "Easyrun". Line breaks are removed only from the source, so one left
        // inside a wrapped line would fail the comparison.
        std::string letters = c.text;
        std::erase_if(letters, [](char ch) { return ch == ' ' || ch == '\n'; });
        std::erase_if(joined, [](char ch) { return ch == ' '; });
        EXPECT_EQ(joined, letters) << "nothing is lost or reordered";
    }
}

// A label allowed any number of lines breaks its text between words to its width and shows it
// all; by default it keeps the text's own lines, and a long one runs out of the label.
TEST(ControlsTest, aLabelOfAnyNumberOfLinesBreaksItsTextToItsWidth) {
    const std::string text = "The entered information is anonymous and cannot be assigned to any personal "
                             "information.\nYou can edit it at any time.";
    Label label({0, 0, 200, 90});
    label.setFont(Font::systemFontOfSize(12));
    label.setTextAlignment(TextAlignment::Center);
    label.setText(text);
    // Draws the label afresh and returns the quoted text of its single drawText entry, so it can
    // be called again after each change of settings.
    auto drawn = [&label] {
        RecordingContext context;
        label.drawRect(context, label.bounds());
        const auto calls = context.callsNamed("drawText");
        EXPECT_EQ(calls.size(), 1u);
        // EXPECT does not stop the lambda when no call was recorded, so front() has to be guarded.
        const std::string call = calls.empty() ? std::string() : calls.front();
        const size_t quote = call.find('"');
        // The length leaves out the opening quote and the final character, which is the closing
        // one. For an entry such as a "bc", the quote is at 2 and the size is 6, which gives two
        // characters from index 3.
        return quote == std::string::npos ? call : call.substr(quote + 1, call.size() - quote - 2);
    };
    // One line is the default, yet the break already in the text is still drawn: the setting does
    // not remove it.
    EXPECT_EQ(label.numberOfLines(), 1);
    EXPECT_EQ(drawn(), text);
    EXPECT_FALSE(label.showsWholeText());

    // Zero means no limit, and it is what turns on breaking to the width.
    label.setNumberOfLines(0);
    // The added breaks exist only in what is drawn; text() still returns what was set.
    EXPECT_EQ(label.text(), text);
    const std::string lines = drawn();
    EXPECT_TRUE(label.showsWholeText()) << lines;
    std::string rest = lines;
    size_t count = 0;
    // Takes one line off the front per pass. At the last line find returns npos, so substr(0, end)
    // measures all that remains and the step empties rest to end the loop.
    for (size_t end; !rest.empty(); rest = end == std::string::npos ? std::string() : rest.substr(end + 1)) {
        end = rest.find('\n');
        EXPECT_LE(label.font().measure(rest.substr(0, end)).width, 200.0) << rest.substr(0, end);
        ++count;
    }
    // The text has two lines of its own, so four or more proves that breaks were added.
    EXPECT_GE(count, 4u) << lines;
    EXPECT_NE(lines.find("information.\nYou"), std::string::npos) << "its own break is kept: " << lines;
    EXPECT_NE(label.describeState().find("lines=any"), std::string::npos);
}

// A switch's caption stands in the middle of its box, whichever way it is set.
TEST(ControlsTest, switchCaptionIsCentredInItsBox) {
    Switch toggle;
    // Both states are drawn because each has its own caption, and the two differ in width.
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on ? "on" : "off");
        toggle.setOn(on);
        RecordingContext context;
        toggle.drawRect(context, toggle.bounds());
        const auto drawn = context.callsNamed("drawText");
        ASSERT_EQ(drawn.size(), 1u);
        double x = 0, y = 0, width = 0, height = 0, size = 0;
        // The entry begins with x, y, width, height and font size. All five must be read, as the
        // geometry below is computed from them, so this is an ASSERT.
        ASSERT_EQ(std::sscanf(drawn.front().c_str(), "drawText %lf %lf %lf %lf %lf", &x, &y, &width, &height,
                              &size),
                  5);
        // Centring is judged by the area the letters cover, not by the text's box, which can be
        // centred while its letters are not. The offset moves that area from the text's box to the
        // switch's coordinates.
        const Rect ink = Font::boldSystemFontOfSize(size)
                             .inkBounds(on ? "ON" : "OFF", width, TextAlignment::Center)
                             .offsetBy(x, y);
        const Rect box = toggle.bounds();
        EXPECT_NEAR(ink.y() + ink.height() / 2.0, box.height() / 2.0, 1.5) << drawn.front();
        EXPECT_NEAR(ink.x() + ink.width() / 2.0, box.width() / 2.0, 1.5) << drawn.front();
    }
}

// Typing shows the end of a text longer than the view; the offset stays between the first line
// and the last; only whole lines inside the view are drawn.
TEST(ControlsTest, textViewScrollsToTheTypedEndAndBack) {
    TextView view({0, 0, 300, 90});
    view.setFont(Font::systemFontOfSize(15));
    Events events;
    events.watch(view);
    std::string text;
    for (int i = 0; i < 12; ++i)
        text += "Notes about lap " + std::to_string(i) + ", ";
    view.typeText(text);
    EXPECT_EQ(events.seen, (std::vector<std::string>{"editing", "ended"}));
    // The inset is taken off at the top and at the bottom. The content height less this is the
    // furthest the text can scroll.
    const double visible = 90.0 - 2 * TextView::kInset;
    // Checked first because a text that fitted the view would have nothing to scroll.
    ASSERT_GT(view.contentHeight(), visible);
    EXPECT_DOUBLE_EQ(view.contentOffset(), view.contentHeight() - visible);
    RecordingContext context;
    view.drawRect(context, view.bounds());
    const auto drawn = context.callsNamed("drawText");
    ASSERT_GE(drawn.size(), 3u);
    // Fewer entries than lines means that lines out of view are skipped, not drawn outside the
    // bounds.
    EXPECT_LT(drawn.size(), view.lines().size());
    EXPECT_NE(drawn.back().find(view.lines().back()), std::string::npos) << "the last line is on show";

    // Too low, too high and not a number. Comparisons with NaN are false, so a view that stored it
    // would fail both checks.
    for (const double asked : {-50.0, 1e9, std::nan("")}) {
        view.setContentOffset(asked);
        EXPECT_GE(view.contentOffset(), 0.0);
        EXPECT_LE(view.contentOffset(), view.contentHeight() - visible);
    }
    view.setContentOffset(0.0);
    // Without this the entries of the first drawing would still be there and front() would return
    // one of them.
    context.clear();
    view.drawRect(context, view.bounds());
    EXPECT_NE(context.callsNamed("drawText").front().find(view.lines().front()), std::string::npos);
}

// A finger's drag moves the lines within the text, as far as the last line and back to the
// first; with scrolling off the lines stay where they are.
TEST(ControlsTest, aDragScrollsATextViewWithinItsText) {
    TextView view({0, 0, 300, 90});
    view.setFont(Font::systemFontOfSize(15));
    view.setText("1\n2\n3\n4\n5\n6\n7\n8");
    const size_t count = view.lines().size();
    ASSERT_EQ(view.shownLines().first, 0u);
    // shownLines gives a half-open range: end is one past the last line shown and equals the line
    // count at the bottom of the text.
    ASSERT_LT(view.shownLines().end, count);
    // The last step goes far beyond the text, so the offset must stop at its limit; the opposite
    // drag below must stop at zero.
    view.userDrag({20, 40, 1e6});
    EXPECT_DOUBLE_EQ(view.contentOffset(), view.contentHeight() - (90 - 2 * TextView::kInset));
    EXPECT_EQ(view.shownLines().end, count);
    EXPECT_GT(view.shownLines().first, 0u);
    view.userDrag({-1e6});
    EXPECT_EQ(view.contentOffset(), 0.0);
    EXPECT_EQ(view.shownLines().first, 0u);
    EXPECT_TRUE(view.showsWholeText()) << "the hidden lines are a drag away";

    view.setScrollEnabled(false);
    view.userDrag({30});
    EXPECT_EQ(view.contentOffset(), 0.0);
    // The same lines are hidden as before, but no drag can reach them now, so the answer turns to
    // false.
    EXPECT_FALSE(view.showsWholeText());
}

// Whatever bytes are typed, a field and a text view hold text every stored format carries (keyed
// archives and the XML settings file): each byte that is not part of a well-formed character
// becomes U+FFFD, and so does a character XML cannot write even escaped (C0 controls but tab and
// line ends, U+FFFE, U+FFFF); well-formed text stays as typed.
TEST(ControlsTest, typedTextNoStoredFormatCarriesBecomesReplacementCharacters) {
    struct Case {
        const char* name;
        std::string typed;
        std::string kept;
    };
    // The UTF-8 form of U+FFFD, three bytes long.
    const std::string bad = "\xEF\xBF\xBD";
    // The count of replacements follows from how the bytes fail. In the cut sequence \xc3 expects
    // a continuation byte, so it alone is replaced and the bracket survives. The surrogate's three
    // bytes are not well formed and give three replacements, while U+FFFE is well formed and gives
    // a single one for its three bytes.
    const Case cases[] = {
        {"a lone byte", "\xff", bad},
        {"a cut sequence", "a\xc3(", "a" + bad + "("},
        {"a surrogate", "x\xed\xa0\x80", "x" + bad + bad + bad},
        {"well formed", "Caf\xc3\xa9 \xe2\x9c\x93", "Caf\xc3\xa9 \xe2\x9c\x93"},
        {"start of heading", "walker\x01@example.com", "walker" + bad + "@example.com"},
        {"escape and unit separator", "\x1b[1m\x1f", bad + "[1m" + bad},
        {"form feed and vertical tab", "a\x0c\x0bz", "a" + bad + bad + "z"},
        {"U+FFFE and U+FFFF", "\xef\xbf\xbe\xef\xbf\xbf", bad + bad},
        {"tab and line ends stay", "a\tb\r\nc\x7f\xef\xbf\xbd", "a\tb\r\nc\x7f\xef\xbf\xbd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextField field;
        field.typeText(c.typed);
        EXPECT_EQ(field.text(), c.kept);
        TextView view(Rect{0, 0, 300, 90});
        view.typeText(c.typed);
        EXPECT_EQ(view.text(), c.kept);
        // Writing the kept text as XML and parsing it again shows that it survives storage
        // unchanged, not merely that it looks right in the field.
        auto xml = serializePropertyList(Value(field.text()), PropertyListFormat::Xml);
        ASSERT_TRUE(xml) << xml.error().message;
        auto back = parsePropertyList(*xml);
        ASSERT_TRUE(back && back->isString());
        EXPECT_EQ(back->asString(), c.kept);
    }
}

// A long note is wrapped once for each text, font and width, and no step of a drag wraps it again:
// a 64 KB word once took minutes a drag. What is shown follows every change of the three.
TEST(ControlsTest, aTextViewWrapsOnceAndFollowsItsTextFontAndWidth) {
    TextView view(Rect{0, 0, 300, 90});
    view.setFont(Font::systemFontOfSize(15));
    // There is no blank in it, so each break has to fall between two characters.
    const std::string word(64 * 1024, 'w');
    view.setText(word);
    const size_t wide = view.lines().size();
    ASSERT_GT(wide, 100u);
    std::string joined;
    for (const std::string& line : view.lines()) {
        EXPECT_LE(view.font().measure(line).width, 300 - 2 * TextView::kInset);
        joined += line;
    }
    EXPECT_EQ(joined, word) << "broken between characters, none lost";
    std::vector<double> drag;
    for (int i = 0; i < 3000; ++i)
        drag.push_back(i * 10.0);
    // Read after lines() has been used, so the first wrap is already counted and any increase
    // comes from the drag.
    const size_t wrapsBefore = view.wraps();
    view.userDrag(drag);
    EXPECT_GT(view.contentOffset(), 0.0);
    EXPECT_EQ(view.wraps(), wrapsBefore) << "no step of the drag wraps the text again";

    view.setFrame(Rect{0, 0, 150, 90});
    EXPECT_GT(view.lines().size(), wide);
    // Changing the frame and reading the lines cost one wrap between them.
    EXPECT_EQ(view.wraps(), wrapsBefore + 1) << "a new width wraps once";
    view.setFont(Font::systemFontOfSize(30));
    const size_t large = view.lines().size();
    EXPECT_GT(large, wide);
    view.setText("Short");
    // The lines of the long word must not outlive it: a cached result has to be dropped when the
    // text changes.
    EXPECT_EQ(view.lines(), (std::vector<std::string>{"Short"}));
    view.setText("");
    view.setPlaceholder("Notes");
    EXPECT_EQ(view.shownLines().end, 1u) << "the placeholder's lines, wrapped for the placeholder";
}

namespace {

// The glyph drawn onto a clear bitmap of its own size: which pixels it covers.
std::vector<bool> coverage(const platform::Image& image, double scale) {
    platform::Bitmap bitmap(image.size(), scale);
    {
        // The inner scope ends the context before any pixel is read, so drawing is over by then.
        platform::CairoContext context(bitmap);
        context.drawImage(image, {{0, 0}, image.size()});
    }
    // Filled row by row, so the first entry is pixel 0,0 and the last is the opposite corner.
    std::vector<bool> covered;
    for (int y = 0; y < bitmap.pixelHeight(); ++y)
        for (int x = 0; x < bitmap.pixelWidth(); ++x) {
            platform::Color c = bitmap.pixel(x, y);
            // Nearly clear pixels are excused from the colour check. From an alpha of 0.3 up they
            // must be white, even those at the soft edge of a line that do not count as covered
            // below.
            EXPECT_TRUE(c.alpha < 0.3 || (c.red > 0.95 && c.green > 0.95 && c.blue > 0.95))
                << "pixel " << x << "," << y << " is not white";
            covered.push_back(c.alpha > 0.5);
        }
    return covered;
}

TEST(BarButtonSystemImage, eachItemIsItsOwnWhiteGlyphOnAClearGround) {
    using platform::BarButtonSystemItem;
    const double scale = 2.0;
    auto refresh = platform::barButtonSystemImage(BarButtonSystemItem::Refresh, scale);
    auto action = platform::barButtonSystemImage(BarButtonSystemItem::Action, scale);
    ASSERT_TRUE(refresh && action);
    std::vector<std::vector<bool>> drawn;
    for (const auto& image : {refresh, action}) {
        SCOPED_TRACE(image->name());
        EXPECT_EQ(image->size(), (platform::Size{20, 20}));
        auto covered = coverage(*image, scale);
        const auto count = std::count(covered.begin(), covered.end(), true);
        // A line drawing: some of the square, far from all of it; its corners stay clear.
        EXPECT_GT(count, 40);
        // For 40 by 40 pixels a third is 533 after integer division, so the count must lie between
        // 41 and 532. The cast matches the signed result of std::count.
        EXPECT_LT(count, long(covered.size() / 3));
        EXPECT_FALSE(covered.front());
        EXPECT_FALSE(covered.back());
        drawn.push_back(std::move(covered));
    }
    // Compares the covered pixels, so two items sharing one drawing under different names would
    // fail.
    EXPECT_NE(drawn[0], drawn[1]);
    EXPECT_NE(refresh->name(), action->name());
}

} // namespace
