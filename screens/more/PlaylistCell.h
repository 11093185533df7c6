#pragma once

// A playlist row with labels of its own: the song's title, its artist, and a view for anything
// else; it has no behaviour of its own. The player's interface holds one (`Player::playlistCell`)
// that the screen never shows: its playlist rows are the platform's subtitle cells.

#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

#include <memory>

class PlaylistCell : public platform::TableViewCell {
public:
    PlaylistCell() : TableViewCell(Style::Default, "PlaylistCell") {}
    const char* className() const override { return "PlaylistCell"; }
    // Upright portrait only, as the player.
    static bool shouldAutorotateToInterfaceOrientation(int orientation) { return orientation == 1; }

    std::unique_ptr<platform::Label> song;
    std::unique_ptr<platform::Label> author;
    std::unique_ptr<platform::View> customView;
};
