// The Music tab's pages: the player page with the now-playing song and its controls, the playlist
// page with its two command rows, and the song picker over the device's music library.

#include "ads/banner/RAZBannerView.h"
#include "model/Config.h"
#include "model/NotificationNames.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/Image.h"
#include "platform/media/VolumeView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/Slider.h"
#include "screens/more/MorePage.h"
#include "screens/more/Player.h"
#include "sharing/TwitMessage.h"

#include <algorithm>
#include <tuple>

namespace {

using platform::MusicPlayer;

// Takes the key as stored in the string table, prefix and all.
std::string text(const char* key) {
    return platform::Bundle::main().localizedStringForKey(key);
}

// Gives the busy indicator time to come up before the page is built in one go.
constexpr double kNibLoadDelay = 0.2;
// Also colours the lamp under Play/Pause while a song plays, so a change here shows on both pages.
constexpr platform::Color kHeaderText{12.0 / 255.0, 159.0 / 255.0, 249.0 / 255.0, 1.0};
constexpr platform::Color kCommandRowColour{1.0 / 3.0, 1.0 / 3.0, 1.0 / 3.0, 1.0}; // the platform's dark grey

} // namespace

// Puts every control inside mainView, so that unloadNib can drop the page by removing that one
// view. The view tree owns the controls; the pointers kept in the members hold only until then.
// playerController must exist already, while the player itself is not needed: the texts and lights
// that follow its state are filled in by updateScreen. The bar items are members that outlive the
// page and are simply set up again at each build.
void Player::buildPlayerPage() {
    MorePage& page = *playerController;
    page.setTitle(text("music__ Player"));
    mainView = page.view().addSubview(std::make_unique<platform::View>(page.view().bounds()));
    mainView->setAccessibilityIdentifier("mainView");
    platform::View& content = *mainView;
    if (config.doUseNewTheme) {
        auto bg = std::make_unique<platform::ImageView>(content.bounds());
        bg->setImage(platform::Image::imageNamed("raz_stridebar_player_background.png"));
        bg->setAccessibilityIdentifier("playerBackground");
        content.addSubview(std::move(bg));
    }
    // The banner's band at the top, in the editions that show banners; the rest sits below it.
    const bool banner = config.mode == 0 || config.mode == 3 || config.mode == 7;
    // The cover, the texts and the controls are all shifted by this: the cover starts at y 60 with
    // a banner and at y 10 without one.
    const double top = banner ? 50.0 : 0.0;
    if (banner) {
        // In the other editions bannerView stays null, which viewWillDisappear tests for.
        auto holder = std::make_unique<platform::View>(platform::Rect{{0, 0}, {320, 50}});
        holder->setAccessibilityIdentifier("bannerView");
        bannerView = content.addSubview(std::move(holder));
    }
    auto cover = std::make_unique<platform::ImageView>(platform::Rect{{12, top + 10}, {90, 90}});
    cover->setAccessibilityIdentifier("albumCover");
    albumCover = content.addSubview(std::move(cover));
    // Hands the label over to the page and answers a plain pointer to it, which the caller keeps
    // but does not own.
    auto label = [&](platform::Rect frame, double size, bool bold = false) {
        auto made = std::make_unique<platform::Label>(frame);
        made->setTextColor(platform::Color::whiteColor());
        made->setFont(bold ? platform::Font::boldSystemFontOfSize(size)
                           : platform::Font::systemFontOfSize(size));
        return content.addSubview(std::move(made));
    };
    // Artist, title, album and the song's number beside the cover (across the page without one).
    authorLabel = label({{112, top + 8}, {196, 20}}, 14);
    songLabel = label({{112, top + 30}, {196, 24}}, 17, true);
    albumLabel = label({{112, top + 56}, {196, 20}}, 14);
    numberOfSongLabel = label({{112, top + 78}, {196, 20}}, 13);
    // Elapsed time, position and minus-remaining time on one line.
    currentPositionLabel = label({{8, top + 110}, {62, 24}}, 13);
    // Keeps the elapsed time close to the slider: the label ends at x 70 and the slider starts at
    // x 76.
    currentPositionLabel->setTextAlignment(platform::TextAlignment::Right);
    auto slider = std::make_unique<platform::Slider>(platform::Rect{{76, top + 110}, {168, 24}});
    slider->setAccessibilityIdentifier("currentPositionSlider");
    currentPositionSlider = content.addSubview(std::move(slider));
    currentPositionSlider->addTarget(
        this, [this](platform::Control& c) { sliderChanged(static_cast<platform::Slider&>(c)); },
        platform::ControlEvent::ValueChanged);
    currentPositionSlider->addTarget(
        this, [this](platform::Control&) { stopUpdateTimer(); }, platform::ControlEvent::TouchDown);
    currentPositionSlider->addTarget(
        this, [this](platform::Control&) { startUpdateTimer(); }, platform::ControlEvent::TouchUpInside);
    songLenghtLabel = label({{250, top + 110}, {66, 24}}, 13);
    // One handler serves every button on the page; buttonPressed tells them apart by address, so a
    // new button needs a branch there as well.
    const auto pressed = [this](platform::Control& c) { buttonPressed(static_cast<platform::Button&>(c)); };
    auto button = [&](platform::Rect frame, const std::string& title, const char* id) {
        auto made = std::make_unique<platform::Button>(frame);
        made->setTitle(title);
        made->setBackgroundColor(MorePage::kRowColour);
        made->setTitleColor(platform::Color::whiteColor());
        made->setAccessibilityIdentifier(id);
        made->addTarget(this, pressed, platform::ControlEvent::TouchUpInside);
        return content.addSubview(std::move(made));
    };
    rewindButton = button({{12, top + 146}, {96, 36}}, text("music__ Previous"), "rewindButton");
    playPauseButton = button({{112, top + 146}, {96, 36}}, text("music__ Play/Pause"), "playPauseButton");
    ffButton = button({{212, top + 146}, {96, 36}}, text("music__ Next"), "ffButton");
    // A thin strip 4 points below Play/Pause, whose foot is at top + 182. updateScreen recolours
    // it when playing starts or stops.
    auto lamp = std::make_unique<platform::ImageView>(platform::Rect{{112, top + 186}, {96, 4}});
    lamp->setAccessibilityIdentifier("playButtonView");
    playButtonView = content.addSubview(std::move(lamp));
    // Each switch is a box that lights while its mode is on, with its caption beside it.
    auto toggle = [&](double x, double y, double width, const char* id, const char* iconId,
                      platform::ImageView*& icon) {
        // The button has no title of its own; the picture laid over it shows the state. The
        // picture comes back through the `icon` reference, the button and its caption as a pair.
        platform::Button* made = button({{x, y}, {30, 30}}, "", id);
        auto box = std::make_unique<platform::ImageView>(platform::Rect{{3, 3}, {24, 24}});
        box->setImage(platform::Image::imageNamed("raz_checkbox.png"));
        box->setHighlightedImage(platform::Image::imageNamed("raz_checkbox_checked.png"));
        box->setAccessibilityIdentifier(iconId);
        // Lets a tap on the picture reach the button beneath it.
        box->setUserInteractionEnabled(false);
        icon = made->addSubview(std::move(box));
        // The caption takes what the box leaves of the width. For shuffle, x 12 and width 146 give
        // a caption from 48 to 158, which ends before the repeat box at 166.
        return std::pair{made, label({{x + 36, y}, {width - 36, 30}}, 14)};
    };
    std::tie(shuffleButton, shuffleLabel) =
        toggle(12, top + 200, 146, "shuffleButton", "shuffleIcon", shuffleIcon);
    std::tie(repeatButton, repeatLabel) =
        toggle(166, top + 200, 142, "repeatButton", "repeatIcon", repeatIcon);
    std::tie(useiPodButton, useiPodLabel) =
        toggle(12, top + 238, 296, "useiPodButton", "useiPodIcon", useiPodIcon);
    shuffleLabel->setText(text("music__ Shuffle"));
    repeatLabel->setText(text("music__ Repeat"));
    useiPodLabel->setText(text("music__ Use iPod playlist"));
    auto volumeArea = std::make_unique<platform::View>(platform::Rect{{12, top + 282}, {296, 30}});
    volumeArea->setBackgroundColor(platform::Color::clearColor());
    volumeArea->setAccessibilityIdentifier("volumeControlView");
    volumeControlView = content.addSubview(std::move(volumeArea));
    volumeControlView->addSubview(std::make_unique<platform::VolumeView>(volumeControlView->bounds()));
    page.y = top + 320;
    playlistButton.setTitle(text("music__ Playlist"));
    playlistButton.setAccessibilityIdentifier("playlistButton");
    // The stored playlist is read when the player is set up, so that comes before the table is
    // asked for its rows. The page is kept after it is popped, so its Edit button and rows have to
    // be refreshed at each opening.
    playlistButton.setAction([this](platform::BarButtonItem&) {
        platform::post(note::playClick);
        setupPlayer();
        buildPlaylistPage();
        editButton.setEnabled(!m_items.empty());
        playlistTable->reloadData();
        // A second tap while the page is already on the stack must not push the same controller
        // again.
        if (std::find(viewControllers().begin(), viewControllers().end(), playlistController.get()) ==
            viewControllers().end())
            pushViewController(*playlistController, true);
    });
    editButton.setTitle(text("music__ Edit"));
    editButton.setAccessibilityIdentifier("editButton");
    editButton.setAction([this](platform::BarButtonItem&) { editPressed(); });
    editDoneButton.setTitle(text("music__ Done"));
    editDoneButton.setAccessibilityIdentifier("editDoneButton");
    editDoneButton.setAction([this](platform::BarButtonItem&) { editDonePressed(); });
    shareButton.setTitle(text("music__ Share"));
    shareButton.setAccessibilityIdentifier("shareButton");
    // Prepares the message and asks where to send it; the sending itself happens in
    // didDismissWithButtonIndex, which reads the message back from twitProcessor.
    shareButton.setAction([this](platform::BarButtonItem&) {
        platform::post(note::playClick);
        // The song may have ended since updateScreen put this button in the bar.
        if (!twitProcessor || !m_player || !m_player->nowPlayingItem())
            return;
        // The title and artist are read from the labels, so the page has to be there. unloadNib
        // takes this button off the bar before it drops them.
        twitProcessor->setMessage(
            platform::format(text("music__ Listening '%@' of '%@'"), songLabel->text(), authorLabel->text()));
        // The share sheet opens with a click of its own.
        platform::post(note::playClick);
        auto sheet = std::make_unique<platform::ActionSheet>(
            platform::format(text("music__ Share current song info\nMessage: '%@'"),
                             twitProcessor->getMessage().value_or("")),
            this);
        // The order of these keys fixes the indexes that didDismissWithButtonIndex tests: 0 is
        // both services, 1 Facebook, 2 Twitter, 3 email. Cancel comes after them as 4 and falls
        // outside its range.
        for (const char* key : {"music__ On Twitter & Facebook", "music__ On Facebook", "music__ On Twitter",
                                "music__ To Email"})
            sheet->addButtonWithTitle(text(key));
        sheet->setCancelButtonIndex(sheet->addButtonWithTitle(text("music__ Cancel")));
        showSheet(shareAction, std::move(sheet));
    });
    pickerDoneButton.setTitle(text("music__ Done"));
    pickerDoneButton.setAccessibilityIdentifier("pickerDoneButton");
    pickerDoneButton.setAction([this](platform::BarButtonItem&) {
        // The ticked songs are collected in library order, whatever order they were ticked in.
        std::vector<platform::MediaItem> picked;
        for (size_t i = 0; i < m_library.size(); ++i)
            if (m_picked[i])
                picked.push_back(m_library[i]);
        dismissModalViewControllerAnimated(true);
        addSongs(picked);
        // The pages under the picker may have been dropped while it was up, and then there is no
        // table to refresh.
        if (playlistTable)
            playlistTable->reloadData();
    });
}

// Fills `page` and answers its table, which the page's view owns. The player is data source and
// delegate of both tables, so each callback has to compare the table's address. Until the caller
// has stored the answered pointer, a table asking for its sections is told zero; this is why a
// reloadData follows each build.
platform::TableView* Player::makeTablePage(std::unique_ptr<platform::ViewController>& page,
                                           const std::string& title, const char* identifier,
                                           platform::BarButtonItem& rightItem) {
    page = std::make_unique<platform::ViewController>();
    page->setTitle(title);
    // The playlist's table keeps this size; showPicker stretches the picker's once it is on
    // screen.
    auto table = std::make_unique<platform::TableView>(platform::Rect{{0, 0}, {320, 387}});
    table->setBackgroundColor(platform::Color::blackColor());
    table->setAccessibilityIdentifier(identifier);
    table->setDataSource(this);
    table->setTableDelegate(this);
    // The page holds the item by pointer, so the item must outlive the page. Both callers pass
    // members of the player.
    page->navigationItem().rightBarButtonItem = &rightItem;
    return page->view().addSubview(std::move(table));
}

// Builds the page once and keeps it until unloadNib. playlistController and playlistTable are set
// together here and cleared together there, so testing one is enough for both.
void Player::buildPlaylistPage() {
    if (playlistController)
        return;
    playlistTable = makeTablePage(playlistController, text("music__ Playlist"), "playlistTable", editButton);
}

// With fewer than two songs the click sounds and nothing else happens.
void Player::editPressed() {
    platform::post(note::playClick);
    if (m_items.size() < 2 || !playlistController)
        return;
    // Edit and Done take turns in the same place in the bar, so the button on show tells whether
    // the table is in editing mode.
    playlistController->navigationItem().rightBarButtonItem = &editDoneButton;
    playlistTable->setEditing(true, true);
}

// Does not ask for two songs as editPressed does: rows deleted while editing may have left fewer,
// and editing must still come to an end.
void Player::editDonePressed() {
    platform::post(note::playClick);
    if (!playlistController)
        return;
    playlistController->navigationItem().rightBarButtonItem = &editButton;
    playlistTable->setEditing(false, true);
}

// The slot owns the sheet while it is up, and its address is how didDismissWithButtonIndex knows
// which question was answered. So the sheet is stored before it is shown, and each question has a
// slot of its own.
void Player::showSheet(std::unique_ptr<platform::ActionSheet>& slot,
                       std::unique_ptr<platform::ActionSheet> sheet) {
    slot = std::move(sheet);
    // The sheet goes over the view controller in modalHook when there is one, otherwise over this
    // screen.
    auto* host = config.modalHook.as<platform::ViewController>();
    slot->showInView(host ? host->view() : view());
}

void Player::viewWillDisappear(bool animated) {
    isViewVisible = false;
    // The banner is shared through the config and may stand on another screen by now, so it is
    // taken off only when it sits in this page's holder. Testing bannerView first keeps a missing
    // holder from matching a banner that has no superview, null against null.
    if (auto* banner = config.banner.as<RAZBannerView>();
        banner && bannerView && banner->superview() == bannerView)
        banner->attachTo(nullptr);
    platform::NavigationController::viewWillDisappear(animated);
}

void Player::viewWillAppear(bool animated) {
    platform::NavigationController::viewWillAppear(animated);
    if (isNibLoaded) {
        updateScreen();
        return;
    }
    // A build is already waiting, for instance when the tab was left and shown again within the
    // 0.2 s. A second one would post the busy indicator twice, while the build takes it down once.
    if (m_nibLoad.pendingCount() > 0)
        return;
    platform::post(note::showBusyIndicator);
    m_nibLoad.performAfterDelay(kNibLoadDelay, [this] { loadNibBackground(); });
}

// Set once the tab is fully shown and cleared as soon as it starts to go; releaseMemory drops the
// pages only while this is false.
void Player::viewDidAppear(bool animated) {
    platform::NavigationController::viewDidAppear(animated);
    isViewVisible = true;
}

// The delayed second half of viewWillAppear.
void Player::loadNibBackground() {
    if (isNibLoaded)
        return;
    buildPlayerPage();
    playlistCell = std::make_unique<PlaylistCell>();
    navigationBar().setBarStyle(platform::NavigationBar::Style::Black);
    // Set before setupPlayer, because updateScreen does nothing without it: an update asked for
    // during the set-up already reaches the controls, which all exist by now.
    isNibLoaded = true;
    setupPlayer();
    platform::post(note::hideBusyIndicator);
    // Fills the new page from the player, which exists only after setupPlayer.
    updateScreen();
}

void Player::releaseMemory() {
    if (!isViewVisible)
        unloadNib();
}

// The pages and their controls go; the player, its queue and the bar items stay. The tab goes
// back to the player page: a playlist page left on the stack would outlive its table and answer
// every tap with nothing. The song picker is the library's, not one of the pages: while it covers
// the tab it stays up with its ticks, and taking it off shows the tab again, which builds the
// pages anew (viewWillAppear).
void Player::unloadNib() {
    if (!isNibLoaded)
        return;
    // Has to come before playlistController is reset, since the stack was given a reference to a
    // page that this class owns. The labels are still in place here, so an updateScreen set off by
    // the pop finds them.
    popToRootViewControllerAnimated(false);
    // With no page there must be no buttons for it in the bar; the next updateScreen puts back
    // those that apply.
    playerController->navigationItem().rightBarButtonItem = nullptr;
    playerController->navigationItem().leftBarButtonItem = nullptr;
    // Takes over the whole view tree and frees it at the end of the function, when the pointers
    // into it have been cleared.
    std::unique_ptr<platform::View> dropped = mainView->removeFromSuperview();
    mainView = nullptr;
    bannerView = nullptr;
    songLabel = authorLabel = albumLabel = numberOfSongLabel = nullptr;
    currentPositionLabel = songLenghtLabel = nullptr;
    shuffleLabel = repeatLabel = useiPodLabel = nullptr;
    currentPositionSlider = nullptr;
    albumCover = playButtonView = shuffleIcon = repeatIcon = useiPodIcon = nullptr;
    useiPodButton = playPauseButton = rewindButton = ffButton = shuffleButton = repeatButton = nullptr;
    volumeControlView = nullptr;
    playlistTable = nullptr;
    playlistController.reset();
    // True when there is no picker at all or when it is not the page on display. Otherwise its
    // table and both controllers stay as they are.
    if (!pickerNavigation || modalViewController() != pickerNavigation.get()) {
        pickerTable = nullptr;
        // The navigation controller goes first because it was built over a reference to
        // pickerController.
        pickerNavigation.reset();
        pickerController.reset();
    }
    playlistCell.reset();
    isNibLoaded = false;
}

// The player page is brought up to date whenever it comes back on top (from the playlist or the
// song picker), not only when the tab itself appears: what the pages above it changed shows at once.
void Player::willShowViewController(platform::NavigationController&, platform::ViewController& shown, bool) {
    if (&shown == playerController.get())
        updateScreen();
}

// Sets every control from the player's present state and remembers nothing between calls, so it
// may be called at any time and as often as needed. Without a built page it does nothing.
void Player::updateScreen() {
    if (!isNibLoaded)
        return;
    // Null stands for both cases, no player yet and no song, and the page looks the same in
    // either.
    const platform::MediaItem* item = m_player ? m_player->nowPlayingItem() : nullptr;
    const bool hasItem = item != nullptr;
    // The casts give the list a single element type; pointers to different classes would not form
    // one.
    for (platform::View* v :
         {static_cast<platform::View*>(currentPositionLabel), static_cast<platform::View*>(songLenghtLabel),
          static_cast<platform::View*>(currentPositionSlider)})
        v->setHidden(!hasItem);
    playerController->navigationItem().rightBarButtonItem = hasItem ? &shareButton : nullptr;
    // The system player's list cannot be edited here, so its mode has no way to the playlist page.
    playerController->navigationItem().leftBarButtonItem = doUsediPod ? nullptr : &playlistButton;
    albumCover->setImage(hasItem ? item->artwork : nullptr);
    albumCover->setHidden(!hasItem || !item->artwork);
    // Without a cover the texts move left into its place while their right edge stays at 308: they
    // are 196 wide beside a cover and 296 without one.
    const double textX = albumCover->isHidden() ? 12.0 : 112.0;
    // Inside this loop `text` is the label and hides the text() function.
    for (platform::Label* text : {authorLabel, songLabel, albumLabel, numberOfSongLabel}) {
        const platform::Rect at = text->frame();
        text->setFrame({textX, at.y(), 308.0 - textX, at.height()});
    }
    if (hasItem) {
        songLabel->setText(item->title);
        authorLabel->setText(item->artist);
        albumLabel->setText(item->album);
        const size_t index = indexInPlaylist();
        // The number makes sense only for a song found in the own playlist. Rows count from zero
        // and the text from one, so row 0 of 12 songs reads as 1 of 12.
        numberOfSongLabel->setHidden(doUsediPod || index == MusicPlayer::kNotFound);
        if (index != MusicPlayer::kNotFound)
            numberOfSongLabel->setText(platform::localizedFormat(
                text("music__ %u of %u"), unsigned(index + 1), unsigned(m_items.size())));
        updateSongProgress();
    } else {
        // With no song the three labels read from top to bottom as one message, such as "Playlist
        // is empty", "Please press 'Playlist' button", "to add songs". Their order on the page is
        // artist, title, album.
        numberOfSongLabel->setHidden(true);
        authorLabel->setText(
            text(doUsediPod ? "music__ iPod playlist is empty" : "music__ Playlist is empty"));
        songLabel->setText(text(doUsediPod ? "music__ Please start iPod to add songs"
                                           : "music__ Please press 'Playlist' button"));
        albumLabel->setText(
            text(doUsediPod ? "music__ ...or uncheck 'Use iPod playlist'" : "music__ to add songs"));
    }
    // Any mode other than off lights the box, so it does not show which one is set.
    const bool shuffle = m_player && m_player->shuffleMode() != MusicPlayer::kShuffleOff;
    const bool repeat = m_player && m_player->repeatMode() != MusicPlayer::kRepeatNone;
    shuffleIcon->setHighlighted(shuffle);
    repeatIcon->setHighlighted(repeat);
    useiPodIcon->setHighlighted(doUsediPod);
    playButtonView->setHighlighted(isPlaying());
    playButtonView->setBackgroundColor(isPlaying() ? kHeaderText : MorePage::kRowColour);
}

void Player::updateSongProgress() {
    // The slider stands for the two time labels as well, since unloadNib clears all three
    // together.
    if (!m_player || !m_player->nowPlayingItem() || !currentPositionSlider)
        return;
    const double duration = m_player->nowPlayingItem()->playbackDuration;
    const double elapsed = m_player->currentPlaybackTime();
    // The position is a share of the song: 60 s into 240 s gives 0.25. A song of unknown length
    // would mean dividing by zero and shows 0, and a time past the end is held at 1.
    currentPositionSlider->setValue(duration > 0.0 ? float(std::clamp(elapsed / duration, 0.0, 1.0)) : 0.0f);
    currentPositionLabel->setText(currentPositionText());
    songLenghtLabel->setText(songLenghtText());
}

void Player::sliderChanged(platform::Slider& sender) {
    if (&sender != currentPositionSlider || !m_player || !m_player->nowPlayingItem())
        return;
    // Turns the share back into seconds: 0.25 of a 240 s song seeks to 60 s.
    m_player->setCurrentPlaybackTime(m_player->nowPlayingItem()->playbackDuration * double(sender.value()));
    // The progress timer stands still during a drag, so the time texts are brought along from
    // here.
    updateSongProgress();
}

void Player::buttonPressed(platform::Button& sender) {
    platform::post(note::playClick);
    // This button changes nothing by itself. The mode is switched only if the sheet is answered
    // with Continue, so the box keeps its state and the screen needs no update.
    if (&sender == useiPodButton) {
        auto sheet = std::make_unique<platform::ActionSheet>(
            text("music__ Changing of playlist mode requires application restart"), this);
        sheet->addButtonWithTitle(text("music__ Continue"));
        // Continue was added first and so has index 0, the one didDismissWithButtonIndex acts on.
        sheet->setDestructiveButtonIndex(0);
        sheet->setCancelButtonIndex(sheet->addButtonWithTitle(text("music__ Cancel")));
        showSheet(switchPlaylistModeConfirm, std::move(sheet));
        return;
    }
    if (&sender == playPauseButton) {
        if (isPlaying())
            pause();
        else
            play();
    } else if (&sender == rewindButton) {
        rewindPressed();
    } else if (&sender == ffButton) {
        forwardPressed();
    } else if (&sender == shuffleButton) {
        toggleShuffle();
    } else if (&sender == repeatButton) {
        toggleRepeat();
    }
    // Shows the new state at once, whichever control was pressed.
    updateScreen();
}

// Finds out which sheet was answered by comparing it with the three slots. An index without a
// meaning for that sheet, Cancel among them, gives the click and nothing more.
void Player::didDismissWithButtonIndex(platform::ActionSheet& sheet, int buttonIndex) {
    platform::post(note::playClick);
    if (&sheet == switchPlaylistModeConfirm.get() && buttonIndex == 0) {
        // The new mode applies from the next start: the shell saves everything and ends the run.
        config.useiPodPlaylist = !config.useiPodPlaylist;
        // Posted after the flag is flipped, so that the new value is the one saved. doUsediPod is
        // left alone: the rest of this run keeps the old mode.
        platform::post(note::saveConfigAndExit);
        return;
    }
    if (&sheet == clearPlaylistConfirm.get() && buttonIndex == 0 && !m_items.empty()) {
        // An empty playlist installs no queue in place of the old one, so the playing is stopped
        // separately and first.
        if (m_player)
            m_player->stop();
        replaceQueueWithCollection({});
        if (playlistTable)
            playlistTable->reloadData();
    }
    // The song may have ended while the sheet was open; then nothing is sent.
    if (&sheet == shareAction.get() && twitProcessor && m_player && m_player->nowPlayingItem() &&
        buttonIndex >= 0 && buttonIndex <= 3) {
        const std::optional<std::string> message = twitProcessor->getMessage();
        // Index 0 passes both this test and the next, and so sends to both services.
        if (buttonIndex == 0 || buttonIndex == 2)
            twitProcessor->updateTwitter(message);
        if (buttonIndex == 0 || buttonIndex == 1)
            twitProcessor->updateFacebook(message);
        if (buttonIndex == 3)
            twitProcessor->updateEmail(message);
    }
}

// ---- the playlist and the song picker ----

int Player::numberOfSectionsInTableView(platform::TableView& table) {
    if (&table == playlistTable)
        return m_items.empty() ? 1 : 2;
    return &table == pickerTable ? 1 : 0;
}

int Player::numberOfRowsInSection(platform::TableView& table, int section) {
    if (&table == playlistTable)
        return section == 0 ? (m_items.empty() ? 1 : 2) : int(m_items.size());
    return &table == pickerTable ? int(m_library.size()) : 0;
}

double Player::heightForHeaderInSection(platform::TableView& table, int section) {
    return &table == playlistTable && section == 1 ? 40.0 : 0.0;
}

std::unique_ptr<platform::Label> Player::viewForHeaderInSection(platform::TableView& table, int section) {
    if (&table != playlistTable || section != 1)
        return nullptr;
    auto label = std::make_unique<platform::Label>();
    label->setText(text("music__ Songs"));
    label->setTextColor(kHeaderText);
    label->setBackgroundColor(platform::Color::blackColor());
    label->setFont(platform::Font::boldSystemFontOfSize(18.0));
    label->setTextAlignment(platform::TextAlignment::Center);
    return label;
}

// Songs can be edited, while the command rows above them and the picker's rows cannot.
bool Player::canEditRowAtIndexPath(platform::TableView& table, platform::IndexPath indexPath) {
    return &table == playlistTable && indexPath.section == 1;
}

bool Player::canMoveRowAtIndexPath(platform::TableView& table, platform::IndexPath indexPath) {
    return &table == playlistTable && indexPath.section == 1;
}

platform::IndexPath Player::targetIndexPathForMove(platform::TableView& table, platform::IndexPath,
                                                   platform::IndexPath proposed) {
    // A song dragged up onto the command rows lands in the first song row, so the move stays
    // within section 1 as moveRowAtIndexPath requires.
    if (&table == playlistTable && proposed.section != 1)
        return {1, 0};
    return proposed;
}

void Player::commitEditingStyle(platform::TableView& table, platform::TableViewCellEditingStyle style,
                                platform::IndexPath indexPath) {
    if (&table != playlistTable || style != platform::TableViewCellEditingStyle::Delete ||
        indexPath.section != 1 || indexPath.row < 0 || size_t(indexPath.row) >= m_items.size())
        return;
    // Read before deleteSong changes the count. Deleting the only song also removes the songs
    // section and the "Clear playlist" row, which the removal of one row cannot express, so the
    // table is reloaded. Otherwise the playlist shrinks first and the table's row follows, so that
    // the new row count agrees with what the table removed.
    const bool last = m_items.size() == 1;
    deleteSong(size_t(indexPath.row));
    if (last)
        table.reloadData();
    else
        table.deleteRowsAtIndexPaths({indexPath}, platform::TableViewRowAnimation::Right);
}

void Player::moveRowAtIndexPath(platform::TableView& table, platform::IndexPath from,
                                platform::IndexPath to) {
    if (&table != playlistTable || from.section != 1 || to.section != 1 || from.row < 0 || to.row < 0)
        return;
    // The table has moved the row on screen itself, so only the playlist has to follow.
    moveSong(size_t(from.row), size_t(to.row));
}

std::unique_ptr<platform::TableViewCell> Player::cellForRowAtIndexPath(platform::TableView& table,
                                                                       platform::IndexPath indexPath) {
    // The command rows are one line each; songs show their artist beneath the title.
    const bool command = &table == playlistTable && indexPath.section == 0;
    // A cell's style is fixed when it is made, so the one-line and two-line cells are reused under
    // separate identifiers.
    const char* identifier = command ? "PlaylistCommandIdentifier" : "PlaylistTableIdentifier";
    auto cell = table.dequeueReusableCellWithIdentifier(identifier);
    if (!cell)
        cell = std::make_unique<platform::TableViewCell>(command ? platform::TableViewCell::Style::Default
                                                                 : platform::TableViewCell::Style::Subtitle,
                                                         identifier);
    // A reused cell still carries what its last row was given, so colours, accessory and detail
    // text are set again for each row before the branches fill in its own.
    cell->textLabel().setTextColor(platform::Color::whiteColor());
    cell->detailTextLabel().setTextColor(platform::Color{0.8, 0.8, 0.8, 1.0});
    // "Add songs" and "Clear playlist" sit on dark grey (a third of white), a shade lighter than
    // the songs' grey 74/255 below them.
    cell->setBackgroundColor(command ? kCommandRowColour : MorePage::kRowColour);
    cell->setSelectionStyle(command ? platform::TableViewCell::SelectionStyle::None
                                    : platform::TableViewCell::SelectionStyle::Gray);
    cell->setAccessoryType(platform::TableViewCell::Accessory::DisclosureIndicator);
    cell->detailTextLabel().setText("");
    // A negative row is raised to 0 before the conversion, which would otherwise turn -1 into a
    // huge number.
    const size_t row = size_t(std::max(indexPath.row, 0));
    if (&table == pickerTable && row < m_library.size()) {
        cell->textLabel().setText(m_library[row].title);
        cell->detailTextLabel().setText(m_library[row].artist);
        cell->setAccessoryType(m_picked[row] ? platform::TableViewCell::Accessory::Checkmark
                                             : platform::TableViewCell::Accessory::None);
    } else if (indexPath.section == 0) {
        cell->textLabel().setText(text(row == 0 ? "music__ Add songs" : "music__ Clear playlist"));
    } else if (row < m_items.size()) {
        cell->textLabel().setText(m_items[row].title);
        cell->detailTextLabel().setText(m_items[row].artist);
    }
    return cell;
}

void Player::didSelectRowAtIndexPath(platform::TableView& table, platform::IndexPath indexPath) {
    const size_t row = size_t(std::max(indexPath.row, 0));
    if (&table == pickerTable) {
        if (row < m_picked.size()) {
            // A tap turns the tick on or off; nothing joins the playlist until Done. The reload
            // redraws the checkmark.
            m_picked[row] = !m_picked[row];
            table.reloadData();
        }
        return;
    }
    if (&table != playlistTable)
        return;
    platform::post(note::playClick);
    if (indexPath.section == 0 && row == 0) {
        showPicker();
    } else if (indexPath.section == 0 && row == 1) {
        // Only asks; the playlist is emptied in didDismissWithButtonIndex when OK, index 0, is
        // chosen.
        auto sheet = std::make_unique<platform::ActionSheet>(text("music__ Clear current playlist?"), this);
        sheet->addButtonWithTitle(text("music__ OK"));
        sheet->setDestructiveButtonIndex(0);
        sheet->setCancelButtonIndex(sheet->addButtonWithTitle(text("music__ Cancel")));
        showSheet(clearPlaylistConfirm, std::move(sheet));
    } else if (row < m_items.size() && m_player) {
        // The song is chosen before play() is called, so that playing starts with the tapped row.
        m_player->setNowPlayingIndex(row);
        popViewControllerAnimated(true);
        play();
    }
}

// Reads the library afresh and clears the ticks at each opening, so a choice left over from last
// time is not added by accident.
void Player::showPicker() {
    m_library = platform::MusicLibrary::items();
    // m_picked[i] belongs to m_library[i]. Both lists are replaced together here, and the code
    // that walks one indexes the other, so their lengths must stay equal.
    m_picked.assign(m_library.size(), false);
    if (!pickerController) {
        pickerTable =
            makeTablePage(pickerController, text("music__ Add to playlist"), "pickerTable", pickerDoneButton);
        // Built over a reference to pickerController, which therefore has to exist first and live
        // longer.
        pickerNavigation = std::make_unique<platform::NavigationController>(*pickerController);
        pickerNavigation->navigationBar().setBarStyle(platform::NavigationBar::Style::Black);
    }
    // The picker's page is kept between openings, so its table may still show the songs and ticks
    // of the last one.
    pickerTable->reloadData();
    // A picker that is already up is refreshed but not presented a second time.
    if (modalViewController() != pickerNavigation.get()) {
        presentModalViewController(*pickerNavigation, true);
        // Over the whole window, the tab bar's height too: the list reaches the page's foot.
        const platform::Rect page = pickerController->view().bounds();
        // Measured after presenting, when the page has its full size.
        pickerTable->setFrame({0, 0, page.width(), page.height()});
    }
}
