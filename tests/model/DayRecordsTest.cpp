#include "model/DayRecords.h"

#include "ModelTest.h"
#include "platform/foundation/FileIO.h"
#include "platform/foundation/Home.h"

#include <filesystem>

namespace {

class DayRecordsTest : public ModelTest {
protected:
    static constexpr CalendarDate kDate{2012, 3, 3};

    // The date's file, holding one lap of that many metres.
    static void store(float meters) {
        Day day(kDate);
        day.addDistance(meters);
        ASSERT_TRUE(Day::saveDay(day, kDate));
    }
};

TEST_F(DayRecordsTest, whoeverAsksWhileARecordIsHeldGetsThatRecord) {
    store(100.0f);
    auto engine = DayRecords::of(kDate);
    // History asks for the stored day, the meter goes on with it: one record, edits and all.
    engine->getCurrentLap().notes = "typed on the meter";
    auto history = DayRecords::stored(kDate);
    EXPECT_EQ(history, engine);
    EXPECT_EQ(DayRecords::of(kDate), engine);
    EXPECT_TRUE(DayRecords::isRecordOfItsDate(*engine));
    // Another date is another record.
    EXPECT_NE(DayRecords::of({2012, 3, 4}), engine);
}

TEST_F(DayRecordsTest, aRecordNoOneHoldsIsReadFromItsFileAgain) {
    store(100.0f);
    {
        auto first = DayRecords::of(kDate);
        EXPECT_FLOAT_EQ(first->getDistance(), 100.0f);
    }
    store(250.0f);
    auto again = DayRecords::of(kDate);
    EXPECT_FLOAT_EQ(again->getDistance(), 250.0f);
    EXPECT_EQ(again->date(), kDate);
}

TEST_F(DayRecordsTest, storedAnswersOnlyForALiveRecordOrAReadableFile) {
    EXPECT_EQ(DayRecords::stored(kDate), nullptr);
    // The day in progress has no file before its first save, but it is the date's record.
    auto live = DayRecords::of(kDate);
    EXPECT_EQ(DayRecords::stored(kDate), live);
    live.reset();
    ASSERT_TRUE(platform::writeFileAtomically(Day::getFilePath(kDate), std::string_view("not a day")).ok());
    EXPECT_EQ(DayRecords::stored(kDate), nullptr);
}

TEST_F(DayRecordsTest, aClearedDateHasANewRecordAndTheOldOneIsNoLongerItsDates) {
    store(100.0f);
    auto old = DayRecords::of(kDate);
    auto cleared = DayRecords::fresh(kDate);
    EXPECT_NE(cleared, old);
    EXPECT_FLOAT_EQ(cleared->getDistance(), 0.0f);
    EXPECT_FALSE(DayRecords::isRecordOfItsDate(*old));
    EXPECT_TRUE(DayRecords::isRecordOfItsDate(*cleared));
    EXPECT_EQ(DayRecords::of(kDate), cleared);

    // A forgotten date starts from its file, even while the old record is still held.
    DayRecords::forget(kDate);
    EXPECT_FALSE(DayRecords::isRecordOfItsDate(*cleared));
    auto reread = DayRecords::of(kDate);
    EXPECT_NE(reread, cleared);
    EXPECT_FLOAT_EQ(reread->getDistance(), 100.0f);
}

// A record that ended (its date cleared or removed) writes and removes nothing, however it is
// saved: the date's file belongs to its new record, or stays gone.
TEST_F(DayRecordsTest, anEndedRecordWritesNothingWhoeverStillHoldsIt) {
    using Write = void (*)(Day&);
    const std::pair<const char*, Write> writes[] = {
        {"the autosave", [](Day& day) { day.save(); }},
        {"the autosave with pending steps",
         [](Day& day) {
             day.save(Day::Pending{10, 7.0f, 1.0f, std::nullopt});
         }},
        {"an edit", [](Day& day) { EXPECT_TRUE(day.saveEdits()); }},
        {"a purge", [](Day& day) { EXPECT_TRUE(day.purge()); }},
        {"a save under its date", [](Day& day) { EXPECT_FALSE(Day::saveDay(day, day.date())); }},
    };
    const std::pair<const char*, void (*)()> endings[] = {
        {"cleared", [] { DayRecords::fresh(kDate)->addDistance(5.0f); }},
        {"forgotten", [] { DayRecords::forget(kDate); }},
        {"removed",
         [] {
             EXPECT_EQ(DayRecords::remove({2012, 3, 1}, {2012, 3, 4}), 0u);
         }},
    };
    for (const auto& [ending, end] : endings) {
        for (const auto& [name, write] : writes) {
            SCOPED_TRACE(std::string(ending) + ", " + name);
            store(100.0f);
            auto held = DayRecords::of(kDate);
            held->addDistance(900.0f);
            held->getCurrentLap().notes = "kept by a screen";
            end();
            EXPECT_TRUE(held->isEnded());
            const bool before = std::filesystem::exists(Day::getFilePath(kDate));
            write(*held);
            EXPECT_EQ(std::filesystem::exists(Day::getFilePath(kDate)), before);
            if (before) {
                EXPECT_FLOAT_EQ(Day::loadDay(kDate)->getDistance(), 100.0f);
            }
            std::filesystem::remove(Day::getFilePath(kDate));
        }
    }
}

// A removal ends every record of its range, held or not, and removes exactly the files of its
// dates: the next ask starts from the store, where nothing is left.
TEST_F(DayRecordsTest, aRemovalEndsTheRecordsOfItsRangeOnly) {
    const CalendarDate before{2012, 3, 2}, after{2012, 3, 4};
    for (CalendarDate date : {before, kDate, after}) {
        Day day(date);
        day.addDistance(100.0f);
        ASSERT_TRUE(Day::saveDay(day, date));
    }
    auto outside = DayRecords::of(before);
    auto inside = DayRecords::of(kDate);
    EXPECT_EQ(DayRecords::remove(kDate, after), 0u);
    EXPECT_FALSE(outside->isEnded());
    EXPECT_TRUE(inside->isEnded());
    EXPECT_TRUE(std::filesystem::exists(Day::getFilePath(before)));
    EXPECT_FALSE(std::filesystem::exists(Day::getFilePath(kDate)));
    EXPECT_FALSE(std::filesystem::exists(Day::getFilePath(after)));
    EXPECT_FLOAT_EQ(DayRecords::of(kDate)->getDistance(), 0.0f);
    EXPECT_FALSE(DayRecords::of(kDate)->isEnded());
    // Reversed bounds remove nothing.
    EXPECT_EQ(DayRecords::remove(after, before), 0u);
    EXPECT_TRUE(std::filesystem::exists(Day::getFilePath(before)));
}

TEST_F(DayRecordsTest, aRecordBelongsToTheHomeItCameFrom) {
    store(100.0f);
    auto here = DayRecords::of(kDate);
    const std::string other = m_root + "/other-home";
    std::filesystem::create_directories(other);
    platform::Home::setRoot(other);
    auto there = DayRecords::of(kDate);
    EXPECT_NE(there, here);
    EXPECT_FLOAT_EQ(there->getDistance(), 0.0f);
}

} // namespace
