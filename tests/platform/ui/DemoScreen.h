/*
 * Plays the three roles an interface needs from its owner in one object, so a test can load a
 * screen and then inspect public fields. load() points the main bundle at the test resources and
 * hands this object to the loader; bindOutlets supplies the names for the pointers and handlers;
 * the table then asks for its rows. Handlers and selections only append to lists, which tests can
 * compare in order.
 */
#pragma once

// The owner of the demo interface file that the toolkit's and the device's tests load: it keeps
// its outlets, counts its actions, and serves a table of named rows.

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Expected.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/InterfaceLoader.h"
#include "platform/ui/InterfaceOwner.h"
#include "platform/ui/Label.h"
#include "platform/ui/OutletBinder.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TableView.h"

#include <string>
#include <vector>

namespace zz_test {

// Built from a path fixed at compile time, so the tests can be started from any working directory.
inline std::string demoResources() {
    return std::string(ZZ_SOURCE_DIR) + "/tests/platform/ui/resources";
}

class DemoScreen : public platform::InterfaceOwner,
                   public platform::TableViewDataSource,
                   public platform::TableViewDelegate {
public:
    // The outlets are plain pointers, null until binding fills them, and this class never deletes
    // them.
    platform::View* mainView = nullptr;
    platform::Label* titleLabel = nullptr;
    platform::Label* stepsLabel = nullptr;
    platform::ImageView* levelIndicator = nullptr;
    platform::Button* startButton = nullptr;
    platform::Switch* soundSwitch = nullptr;
    platform::TableView* table = nullptr;
    platform::BarButtonItem* saveButton = nullptr;
    platform::Label* notInTheFile = nullptr;

    std::vector<std::string> rows = {"Today", "Yesterday", "This week"};
    std::vector<std::string> actions;
    // Counts cells built here, not cells handed out, so reuse leaves it unchanged.
    int cellsMade = 0;
    std::vector<platform::IndexPath> selected;

    void bindOutlets(platform::OutletBinder& b) override {
        b.outlet("mainView", mainView);
        b.outlet("titleLabel", titleLabel);
        b.outlet("stepsLabel", stepsLabel);
        b.outlet("levelIndicator", levelIndicator);
        b.outlet("startButton", startButton);
        b.outlet("soundSwitch", soundSwitch);
        b.outlet("table", table);
        b.outlet("saveButton", saveButton);
        b.outlet("notInTheFile", notInTheFile);
        // Handlers capture this, so the screen must outlive whatever can call them.
        b.action("buttonPressed", [this](platform::Control& sender) {
            actions.push_back("buttonPressed:" + sender.accessibilityIdentifier());
            if (&sender == startButton)
                startButton->setSelected(!startButton->isSelected());
        });
        // Reads the outlet and not the sender, so soundSwitch must be bound by the time this runs.
        b.action("switchChanged", [this](platform::Control&) {
            actions.push_back(soundSwitch->isOn() ? "switchChanged:on" : "switchChanged:off");
        });
        b.itemAction("save", [this](platform::BarButtonItem&) { actions.push_back("save"); });
    }

    // The section is ignored: each one gets the same rows.
    int numberOfRowsInSection(platform::TableView&, int) override { return static_cast<int>(rows.size()); }
    std::unique_ptr<platform::TableViewCell> cellForRowAtIndexPath(platform::TableView& tableView,
                                                                   platform::IndexPath ip) override {
        auto cell = tableView.dequeueReusableCellWithIdentifier("row");
        if (!cell) {
            cell = std::make_unique<platform::TableViewCell>(platform::TableViewCell::Style::Default, "row");
            ++cellsMade;
        }
        // Set for reused cells too, as they may still carry another row's text.
        cell->textLabel().setText(rows[static_cast<size_t>(ip.row)]);
        return cell;
    }
    void didSelectRowAtIndexPath(platform::TableView&, platform::IndexPath ip) override {
        selected.push_back(ip);
    }

    // Loads the file and shows the table's rows, as a screen does when its interface arrives.
    platform::Expected<platform::LoadedInterface> load() {
        // Must come before the load, which finds "Demo" through the main bundle. The path is set
        // for the whole process and is not put back.
        platform::Bundle::setMainPath(demoResources());
        auto loaded = platform::InterfaceLoader::load("Demo", *this);
        if (loaded.ok() && table)
            table->reloadData();
        return loaded;
    }
};

} // namespace zz_test
