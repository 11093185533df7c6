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
