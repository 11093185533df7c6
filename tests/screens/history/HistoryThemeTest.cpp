// The action cell of the dark tables: every call loads it from "raz_HistoryActionCell" with the
// settings object as the file's owner, takes what the file's outlet names and clears the outlet.

#include "screens/history/HistoryTheme.h"

#include "platform/foundation/Home.h"
#include "platform/foundation/Log.h"
#include "platform/graphics/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "tests/screens/TabScreenTest.h"

#include <filesystem>
#include <fstream>
#include <optional>

namespace {

class HistoryThemeTest : public TabScreenTest {
protected:
    void TearDown() override {
        platform::Bundle::setMainPath(ZZ_SOURCE_DIR "/resources");
        TabScreenTest::TearDown();
    }

    // The repository's bundle with the action cell's file replaced by `cellFile`, or left out.
    void useCellFile(const std::optional<std::string>& cellFile) {
        namespace fs = std::filesystem;
        const fs::path source = ZZ_SOURCE_DIR "/resources";
        const fs::path folder = fs::path(platform::Home::root()) / "cell-bundle";
        fs::remove_all(folder);
        fs::create_directories(folder / "interfaces");
        for (const fs::directory_entry& entry : fs::directory_iterator(source))
            if (entry.path().filename() != "interfaces")
                fs::create_symlink(entry.path(), folder / entry.path().filename());
        for (const fs::directory_entry& entry : fs::directory_iterator(source / "interfaces"))
            if (entry.path().filename() != "raz_HistoryActionCell.xml")
                fs::create_symlink(entry.path(), folder / "interfaces" / entry.path().filename());
        if (cellFile)
            std::ofstream(folder / "interfaces" / "raz_HistoryActionCell.xml") << *cellFile;
        platform::Bundle::setMainPath(folder.string());
    }

    static platform::Label* title(platform::TableViewCell& cell) {
        return dynamic_cast<platform::Label*>(cell.viewWithTag(1));
    }
    static platform::ImageView* icon(platform::TableViewCell& cell) {
        return dynamic_cast<platform::ImageView*>(cell.viewWithTag(2));
    }
};

TEST_F(HistoryThemeTest, theActionCellMakesRoomForItsIconAndDimsAnInactiveTitle) {
    struct Case {
        bool icon;
        bool active;
        double x, width;
    };
    for (const Case c : {Case{true, true, 41, 233}, Case{false, false, 9, 265}}) {
        SCOPED_TRACE(c.icon);
        auto image = c.icon ? platform::Image::imageNamed("raz_102-walk.png") : nullptr;
        ASSERT_EQ(image != nullptr, c.icon);
        auto cell = getActionCell(*config, "Reset", image, c.active);
        ASSERT_NE(cell, nullptr);
        EXPECT_FALSE(config->historyActionCell) << "the outlet is cleared once the cell is taken";
        platform::Label* label = title(*cell);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), "Reset");
        EXPECT_EQ(label->frame(), (platform::Rect{c.x, 11, c.width, 22}));
        EXPECT_EQ(label->isEnabled(), c.active);
        EXPECT_EQ(cell->backgroundColor(), themeGetCellBackgroungColor());
        ASSERT_NE(icon(*cell), nullptr);
        EXPECT_EQ(icon(*cell)->image(), image);
    }
}

// The layout is the file's: what a changed file says shows, and the cell taken is the one the
// outlet names, not merely the first cell of the file.
TEST_F(HistoryThemeTest, theCellIsTheOneTheFilesOutletNames) {
    useCellFile(R"(<?xml version="1.0" encoding="UTF-8"?>
<interface>
  <TableViewCell reuseIdentifier="Other" frame="0 0 320 44">
    <Label tag="1" frame="41 11 233 22" textColor="#ffffff"/>
  </TableViewCell>
  <TableViewCell outlet="historyActionCell" reuseIdentifier="Changed" frame="0 0 320 60">
    <ImageView tag="2" frame="7 4 40 40"/>
    <Label tag="1" frame="100 3 50 38" textColor="#ff0000" fontSize="13"/>
    <Label tag="3" frame="280 3 30 38" text="&gt;" textColor="#ffffff"/>
  </TableViewCell>
</interface>
)");
    for (const bool withIcon : {true, false}) {
        SCOPED_TRACE(withIcon);
        auto cell = getActionCell(*config, "Export",
                                  withIcon ? platform::Image::imageNamed("raz_102-walk.png") : nullptr, true);
        ASSERT_NE(cell, nullptr);
        EXPECT_FALSE(config->historyActionCell);
        EXPECT_EQ(cell->reuseIdentifier(), "Changed");
        EXPECT_EQ(cell->frame().height(), 60);
        platform::Label* label = title(*cell);
        ASSERT_NE(label, nullptr);
        // Its line and height are the file's; only its start and width follow the icon.
        EXPECT_EQ(label->frame(),
                  withIcon ? (platform::Rect{41, 3, 233, 38}) : (platform::Rect{9, 3, 265, 38}));
        EXPECT_EQ(label->textColor(), (platform::Color{1, 0, 0, 1}));
        EXPECT_EQ(label->font().size, 13);
        ASSERT_NE(icon(*cell), nullptr);
        EXPECT_EQ(icon(*cell)->frame(), (platform::Rect{7, 4, 40, 40}));
        auto* extra = dynamic_cast<platform::Label*>(cell->viewWithTag(3));
        ASSERT_NE(extra, nullptr);
        EXPECT_EQ(extra->text(), ">");
    }
}

// Whatever keeps the file from giving a cell, the row has none and a warning names the file and
// what is wrong, as for every other interface file; the outlet is left empty.
TEST_F(HistoryThemeTest, aFileThatGivesNoCellLeavesTheRowBlankAndSaysWhy) {
    struct Case {
        const char* name;
        std::optional<std::string> file;
        const char* warning;
    };
    const Case cases[] = {
        {"no file", std::nullopt, "raz_HistoryActionCell: No interface file raz_HistoryActionCell"},
        {"not XML", std::string("<interface><TableViewCell"),
         "raz_HistoryActionCell: Could not read interface file"},
        {"no outlet", std::string(R"(<interface><TableViewCell frame="0 0 320 44"/></interface>)"),
         "raz_HistoryActionCell: no top-level cell historyActionCell"},
        {"the outlet on a plain view",
         std::string(R"(<interface><View outlet="historyActionCell" frame="0 0 320 44"/></interface>)"),
         "raz_HistoryActionCell: no top-level cell historyActionCell"},
        {"the cell inside a view",
         std::string(R"(<interface><View frame="0 0 320 44">)"
                     R"(<TableViewCell outlet="historyActionCell" frame="0 0 320 44"/></View></interface>)"),
         "raz_HistoryActionCell: no top-level cell historyActionCell"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        useCellFile(c.file);
        platform::LogCapture capture;
        EXPECT_EQ(getActionCell(*config, "Export", nullptr, true), nullptr);
        EXPECT_TRUE(capture.contains(c.warning));
        EXPECT_FALSE(config->historyActionCell);
    }
}

} // namespace
