// The Music tab's pages: the player page with the now-playing song and its controls, the playlist
// page with its two command rows, and the song picker over the device's music library.

#include "model/Config.h"
#include "model/NotificationNames.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Slider.h"
#include "screens/more/MorePage.h"
#include "screens/more/Player.h"
#include "sharing/TwitMessage.h"

#include <algorithm>

namespace {

using platform::MusicPlayer;

std::string text(const char* key) {
    return platform::Bundle::main().localizedStringForKey(key);
}

constexpr platform::Color kHeaderText{12.0 / 255.0, 159.0 / 255.0, 249.0 / 255.0, 1.0};

} // namespace

void Player::buildPlayerPage() {
    playerController = std::make_unique<MorePage>();
    MorePage& page = *playerController;
    page.setTitle(text("music__ Player"));
    page.view().setBackgroundColor(platform::Color::blackColor());
    page.view().setAccessibilityIdentifier("playerPage");
    songLabel = page.addLabel("", 30.0);
    songLabel->setFont(platform::Font::boldSystemFontOfSize(20));
    authorLabel = page.addLabel("");
    albumLabel = page.addLabel("");
    numberOfSongLabel = page.addLabel("");
    currentPositionSlider = page.addControl(std::make_unique<platform::Slider>(), "currentPositionSlider");
    currentPositionSlider->addTarget(
        this, [this](platform::Control& c) { sliderChanged(static_cast<platform::Slider&>(c)); },
        platform::ControlEvent::ValueChanged);
    currentPositionLabel = page.addLabel("");
    songLenghtLabel = page.addLabel("");
    songLenghtLabel->setTextAlignment(platform::TextAlignment::Right);
    struct {
        const char* title;
        const char* id;
        platform::Button** field;
    } buttons[] = {
        {"music__ Previous", "rewindButton", &rewindButton},
        {"music__ Play/Pause", "playPauseButton", &playPauseButton},
        {"music__ Next", "ffButton", &ffButton},
        {"music__ Shuffle", "shuffleButton", &shuffleButton},
        {"music__ Repeat", "repeatButton", &repeatButton},
    };
    // Previous, play and next in one row, shuffle and repeat in the next.
    const double top = page.y;
    for (size_t i = 0; i < std::size(buttons); ++i) {
        auto& b = buttons[i];
        *b.field = page.addButton(text(b.title), b.id);
        const double width = i < 3 ? 96.0 : 146.0;
        const double x = i < 3 ? 12.0 + double(i) * 102.0 : 12.0 + double(i - 3) * 150.0;
        (*b.field)->setFrame(platform::Rect{{x, i < 3 ? top : top + 46.0}, {width, 36.0}});
        (*b.field)->addTarget(
            this, [this](platform::Control& c) { buttonPressed(static_cast<platform::Button&>(c)); },
            platform::ControlEvent::TouchUpInside);
    }
    page.y = top + 92.0;
    modesLabel = page.addLabel("");
    playlistButton.setTitle(text("music__ Playlist"));
    playlistButton.setAccessibilityIdentifier("playlistButton");
    playlistButton.setAction([this](platform::BarButtonItem&) {
        platform::post(note::playClick);
        setupPlayer();
        if (!playlistController) {
            playlistController = std::make_unique<platform::ViewController>();
            playlistController->setTitle(text("music__ Playlist"));
            auto table = std::make_unique<platform::TableView>(platform::Rect{{0, 0}, {320, 387}});
            table->setBackgroundColor(platform::Color::blackColor());
            table->setAccessibilityIdentifier("playlistTable");
            table->setDataSource(this);
            table->setTableDelegate(this);
            playlistTable = playlistController->view().addSubview(std::move(table));
        }
        playlistTable->reloadData();
        if (std::find(viewControllers().begin(), viewControllers().end(), playlistController.get()) ==
            viewControllers().end())
            pushViewController(*playlistController, true);
    });
    shareButton.setTitle(text("music__ Share"));
    shareButton.setAccessibilityIdentifier("shareButton");
    shareButton.setAction([this](platform::BarButtonItem&) {
        platform::post(note::playClick);
        if (!twitProcessor || !m_player || !m_player->nowPlayingItem())
            return;
        twitProcessor->setMessage(
            platform::format(text("music__ Listening '%@' of '%@'"), songLabel->text(), authorLabel->text()));
        auto sheet = std::make_unique<platform::ActionSheet>(
            platform::format(text("music__ Share current song info\nMessage: '%@'"),
                             twitProcessor->getMessage()),
            this);
        for (const char* key : {"music__ On Twitter & Facebook", "music__ On Facebook", "music__ On Twitter",
                                "music__ To Email"})
            sheet->addButtonWithTitle(text(key));
        sheet->setCancelButtonIndex(sheet->addButtonWithTitle(text("music__ Cancel")));
        shareAction = std::move(sheet);
        auto* host = config.modalHook.as<platform::ViewController>();
        shareAction->showInView(host ? host->view() : view());
    });
    pickerDoneButton.setTitle(text("music__ Done"));
    pickerDoneButton.setAccessibilityIdentifier("pickerDoneButton");
    pickerDoneButton.setAction([this](platform::BarButtonItem&) {
        std::vector<platform::MediaItem> picked;
        for (size_t i = 0; i < m_library.size(); ++i)
            if (m_picked[i])
                picked.push_back(m_library[i]);
        popViewControllerAnimated(true);
        addSongs(picked);
        if (playlistTable)
            playlistTable->reloadData();
    });
}

void Player::viewWillAppear(bool animated) {
    platform::NavigationController::viewWillAppear(animated);
    setupPlayer();
    updateScreen();
}

void Player::willShowViewController(platform::NavigationController&, platform::ViewController& shown, bool) {
    if (&shown == playerController.get())
        updateScreen();
}

void Player::updateScreen() {
    if (!playerController)
        return;
    const platform::MediaItem* item = m_player ? m_player->nowPlayingItem() : nullptr;
    const bool hasItem = item != nullptr;
    for (platform::View* v :
         {static_cast<platform::View*>(currentPositionLabel), static_cast<platform::View*>(songLenghtLabel),
          static_cast<platform::View*>(currentPositionSlider)})
        v->setHidden(!hasItem);
    playerController->navigationItem().rightBarButtonItem = hasItem ? &shareButton : nullptr;
    playerController->navigationItem().leftBarButtonItem = doUsediPod ? nullptr : &playlistButton;
    if (hasItem) {
        songLabel->setText(item->title);
        authorLabel->setText(item->artist);
        albumLabel->setText(item->album);
        const size_t index = indexInPlaylist();
        numberOfSongLabel->setHidden(doUsediPod || index == MusicPlayer::kNotFound);
        if (index != MusicPlayer::kNotFound)
            numberOfSongLabel->setText(platform::localizedFormat(
                text("music__ %u of %u"), unsigned(index + 1), unsigned(m_items.size())));
        updateSongProgress();
    } else {
        numberOfSongLabel->setHidden(true);
        authorLabel->setText(
            text(doUsediPod ? "music__ iPod playlist is empty" : "music__ Playlist is empty"));
        songLabel->setText(text(doUsediPod ? "music__ Please start iPod to add songs"
                                           : "music__ Please press 'Playlist' button"));
        albumLabel->setText(
            text(doUsediPod ? "music__ ...or uncheck 'Use iPod playlist'" : "music__ to add songs"));
    }
    const bool shuffle = m_player && m_player->shuffleMode() != MusicPlayer::kShuffleOff;
    const bool repeat = m_player && m_player->repeatMode() != MusicPlayer::kRepeatNone;
    modesLabel->setText(std::string(isPlaying() ? text("music__ Playing") : text("music__ Paused")) +
                        (shuffle ? "  " + text("music__ Shuffle") : "") +
                        (repeat ? "  " + text("music__ Repeat") : ""));
}

void Player::updateSongProgress() {
    if (!m_player || !m_player->nowPlayingItem() || !currentPositionSlider)
        return;
    const double duration = m_player->nowPlayingItem()->playbackDuration;
    const double elapsed = m_player->currentPlaybackTime();
    currentPositionSlider->setValue(duration > 0.0 ? float(std::clamp(elapsed / duration, 0.0, 1.0)) : 0.0f);
    currentPositionLabel->setText(currentPositionText());
    songLenghtLabel->setText(songLenghtText());
}

void Player::sliderChanged(platform::Slider& sender) {
    if (&sender != currentPositionSlider || !m_player || !m_player->nowPlayingItem())
        return;
    m_player->setCurrentPlaybackTime(m_player->nowPlayingItem()->playbackDuration * double(sender.value()));
    updateSongProgress();
}

void Player::buttonPressed(platform::Button& sender) {
    platform::post(note::playClick);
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
    updateScreen();
}

void Player::didDismissWithButtonIndex(platform::ActionSheet& sheet, int buttonIndex) {
    platform::post(note::playClick);
    if (&sheet == clearPlaylistConfirm.get() && buttonIndex == 0 && !m_items.empty()) {
        if (m_player)
            m_player->stop();
        replaceQueueWithCollection({});
        if (playlistTable)
            playlistTable->reloadData();
    }
    if (&sheet == shareAction.get() && twitProcessor && m_player && m_player->nowPlayingItem() &&
        buttonIndex >= 0 && buttonIndex <= 3) {
        const std::string message = twitProcessor->getMessage();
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

std::unique_ptr<platform::TableViewCell> Player::cellForRowAtIndexPath(platform::TableView& table,
                                                                       platform::IndexPath indexPath) {
    auto cell = table.dequeueReusableCellWithIdentifier("PlaylistTableIdentifier");
    if (!cell)
        cell = std::make_unique<platform::TableViewCell>(platform::TableViewCell::Style::Subtitle,
                                                         "PlaylistTableIdentifier");
    cell->textLabel().setTextColor(platform::Color::whiteColor());
    cell->detailTextLabel().setTextColor(platform::Color{0.8, 0.8, 0.8, 1.0});
    cell->setBackgroundColor(MorePage::kRowColour);
    cell->setSelectionStyle(platform::TableViewCell::SelectionStyle::Gray);
    cell->setAccessoryType(platform::TableViewCell::Accessory::DisclosureIndicator);
    cell->detailTextLabel().setText("");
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
        auto sheet = std::make_unique<platform::ActionSheet>(text("music__ Clear current playlist?"), this);
        sheet->addButtonWithTitle(text("music__ OK"));
        sheet->setDestructiveButtonIndex(0);
        sheet->setCancelButtonIndex(sheet->addButtonWithTitle(text("music__ Cancel")));
        clearPlaylistConfirm = std::move(sheet);
        auto* host = config.modalHook.as<platform::ViewController>();
        clearPlaylistConfirm->showInView(host ? host->view() : view());
    } else if (row < m_items.size() && m_player) {
        m_player->setNowPlayingIndex(row);
        popViewControllerAnimated(true);
        play();
    }
}

void Player::showPicker() {
    m_library = platform::MusicLibrary::items();
    m_picked.assign(m_library.size(), false);
    if (!pickerController) {
        pickerController = std::make_unique<platform::ViewController>();
        pickerController->setTitle(text("music__ Add to playlist"));
        auto table = std::make_unique<platform::TableView>(platform::Rect{{0, 0}, {320, 387}});
        table->setBackgroundColor(platform::Color::blackColor());
        table->setAccessibilityIdentifier("pickerTable");
        table->setDataSource(this);
        table->setTableDelegate(this);
        pickerTable = pickerController->view().addSubview(std::move(table));
        pickerController->navigationItem().rightBarButtonItem = &pickerDoneButton;
    }
    pickerTable->reloadData();
    if (std::find(viewControllers().begin(), viewControllers().end(), pickerController.get()) ==
        viewControllers().end())
        pushViewController(*pickerController, true);
}
