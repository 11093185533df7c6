#pragma once

// The Music tab: the application's own music player over the device's music library, or the
// system player's state when the user chose the iPod playlist. There is none on the simulator
// (device type 1): create() answers null and the tab is left out.
//
// In own playlist mode the playlist lives in "zirezudiz.player-archive" (PlaylistArchive.h) and
// the place in it in Config's custom... settings. The file is read once, when the player is set
// up; from then on every change of the playlist writes or deletes it at once. A file that cannot
// be read is left in place and the playlist starts empty until the user builds a new one; songs
// the library no longer has are kept in the file (the library may come back) but not queued.
//
// The playing, skipping, shuffle and repeat run in platform time (platform/media/MusicPlayer.h).

#include "platform/foundation/DelayedCalls.h"
#include "platform/foundation/ObserverToken.h"
#include "platform/foundation/Timer.h"
#include "platform/media/MusicPlayer.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "screens/more/PlaylistCell.h"

#include <memory>
#include <string>
#include <vector>

class Config;
class TwitMessage;

class MorePage;
namespace platform {
class Button;
class ImageView;
class Label;
class Slider;
class View;
} // namespace platform

class Player : public platform::NavigationController,
               public platform::NavigationControllerDelegate,
               public platform::TableViewDataSource,
               public platform::TableViewDelegate,
               public platform::ActionSheetDelegate {
public:
    static std::unique_ptr<Player> create(Config& config, TwitMessage* twitProcessor);
    ~Player() override;

    // Writes the playlist file whole, or deletes it when the playlist is empty. Answers whether it
    // wrote or deleted: a player not yet set up (the file has not been read this run) and an
    // unreadable file the user has not replaced are left alone.
    bool saveCustomItems();
    static void eraseCustomItems();
    void loadCustomState();
    void setNeedToRefreshCurrentItem(bool needToRefresh) { needToRefreshCurrentItem = needToRefresh; }
    void deInit();

    void setupPlayer();
    void play();
    void pause();
    void next();
    void previous();
    bool isPlaying() const;
    // The player page's previous and next buttons in own playlist mode: round the playlist.
    void rewindPressed();
    void forwardPressed();
    void toggleShuffle();
    void toggleRepeat();

    // The playlist as the user sees it; none (empty) installs no queue and deletes the file.
    void replaceQueueWithCollection(std::vector<platform::MediaItem> items);
    const std::vector<platform::MediaItem>& customItems() const { return m_items; }
    // Picked songs go after the ones already there, duplicates kept.
    void addSongs(const std::vector<platform::MediaItem>& picked);
    void deleteSong(size_t row);
    void moveSong(size_t from, size_t to);
    void resetCustomPlaylist();
    // The Edit and Done buttons of the playlist page: editing needs two songs or more.
    void editPressed();
    void editDonePressed();

    void stateChangedNotification();
    void updateTimerProcessor();
    // The progress timer: stopped while the user drags the position slider, so that its ticks do
    // not move the slider under the finger.
    void stopUpdateTimer();
    bool isUpdateTimerRunning() const { return m_updateTimer.isValid(); }
    void saveCurrentPlaybackState();
    void refreshCurrentItem();
    void startNotification();
    void stopNotification();

    // "mm:ss" below an hour of song, "HH:mm:ss" from an hour on; counted in whole seconds, never
    // below zero, whatever the day's clock changes.
    static std::string formatTrackTime(double seconds, bool withHours);
    // The elapsed and the "-remaining" texts of the now-playing song.
    std::string currentPositionText() const;
    std::string songLenghtText() const;

    platform::MusicPlayer* player() { return m_player.get(); }

    // ---- the player page and the playlist page ----
    // The pages are built 0.2 s after the first showing, behind the busy indicator, and dropped by
    // a memory warning or the background while the tab is not on display; the next showing builds
    // them again.
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void loadNibBackground();
    void releaseMemory();
    void unloadNib();
    void willShowViewController(platform::NavigationController&, platform::ViewController& shown,
                                bool animated) override;
    void updateScreen();
    void updateSongProgress();
    void buttonPressed(platform::Button& sender);
    void sliderChanged(platform::Slider& sender);
    void didDismissWithButtonIndex(platform::ActionSheet& sheet, int buttonIndex) override;
    int numberOfSectionsInTableView(platform::TableView& table) override;
    int numberOfRowsInSection(platform::TableView& table, int section) override;
    std::unique_ptr<platform::TableViewCell> cellForRowAtIndexPath(platform::TableView& table,
                                                                   platform::IndexPath indexPath) override;
    void didSelectRowAtIndexPath(platform::TableView& table, platform::IndexPath indexPath) override;
    double heightForHeaderInSection(platform::TableView& table, int section) override;
    std::unique_ptr<platform::Label> viewForHeaderInSection(platform::TableView& table, int section) override;
    bool canEditRowAtIndexPath(platform::TableView& table, platform::IndexPath indexPath) override;
    bool canMoveRowAtIndexPath(platform::TableView& table, platform::IndexPath indexPath) override;
    void commitEditingStyle(platform::TableView& table, platform::TableViewCellEditingStyle style,
                            platform::IndexPath indexPath) override;
    void moveRowAtIndexPath(platform::TableView& table, platform::IndexPath from,
                            platform::IndexPath to) override;
    platform::IndexPath targetIndexPathForMove(platform::TableView& table, platform::IndexPath from,
                                               platform::IndexPath proposed) override;

    bool isNibLoaded = false;
    bool isViewVisible = false;
    platform::View* mainView = nullptr;
    platform::Label* songLabel = nullptr;
    platform::Label* authorLabel = nullptr;
    platform::Label* albumLabel = nullptr;
    platform::Label* numberOfSongLabel = nullptr;
    platform::Label* currentPositionLabel = nullptr;
    platform::Label* songLenghtLabel = nullptr;
    platform::Slider* currentPositionSlider = nullptr;
    platform::ImageView* albumCover = nullptr;
    platform::ImageView* playButtonView = nullptr;
    platform::ImageView* shuffleIcon = nullptr;
    platform::ImageView* repeatIcon = nullptr;
    platform::ImageView* useiPodIcon = nullptr;
    platform::Label* shuffleLabel = nullptr;
    platform::Label* repeatLabel = nullptr;
    platform::Label* useiPodLabel = nullptr;
    platform::Button* useiPodButton = nullptr;
    // Holds the system volume control.
    platform::View* volumeControlView = nullptr;
    // The banner's place in editions 0, 3 and 7; nothing of the screen's own goes into it.
    platform::View* bannerView = nullptr;
    platform::Button* playPauseButton = nullptr;
    platform::Button* rewindButton = nullptr;
    platform::Button* ffButton = nullptr;
    platform::Button* shuffleButton = nullptr;
    platform::Button* repeatButton = nullptr;
    platform::BarButtonItem playlistButton;
    platform::BarButtonItem shareButton;
    platform::BarButtonItem pickerDoneButton;
    platform::BarButtonItem editButton;
    platform::BarButtonItem editDoneButton;
    platform::TableView* playlistTable = nullptr;
    platform::TableView* pickerTable = nullptr;
    // Held with the pages and never shown (the playlist's rows are subtitle cells).
    std::unique_ptr<PlaylistCell> playlistCell;
    std::unique_ptr<MorePage> playerController;
    std::unique_ptr<platform::ViewController> playlistController;
    std::unique_ptr<platform::ViewController> pickerController;
    // The song picker's modal page: the picker under a bar of its own (its title and Done).
    std::unique_ptr<platform::NavigationController> pickerNavigation;
    std::unique_ptr<platform::ActionSheet> clearPlaylistConfirm;
    std::unique_ptr<platform::ActionSheet> shareAction;
    std::unique_ptr<platform::ActionSheet> switchPlaylistModeConfirm;

    Config& config;
    TwitMessage* twitProcessor;
    bool doUsediPod = false;
    bool needToRefreshCurrentItem = false;
    int32_t currentPlaybackState = 0;
    double currentPlaybackTime = 0.0;
    uint32_t currentPlayingItem = 0;

private:
    Player(Config& config, TwitMessage* twitProcessor);
    std::vector<std::string> referencesToStore() const;
    size_t indexInPlaylist() const;
    // Installs `items`, an edit of the playlist (`origins[i]`: the row song i stood in before it),
    // and keeps the now-playing song and the play order, playing or paused as it was.
    void replaceKeepingPlace(std::vector<platform::MediaItem> items, const std::vector<size_t>& origins);
    void startUpdateTimer();
    void buildPlayerPage();
    void showPicker();
    void buildPlaylistPage();
    // A page holding one full table that this screen feeds, with `rightItem` in its bar.
    platform::TableView* makeTablePage(std::unique_ptr<platform::ViewController>& page,
                                       const std::string& title, const char* identifier,
                                       platform::BarButtonItem& rightItem);
    void showSheet(std::unique_ptr<platform::ActionSheet>& slot,
                   std::unique_ptr<platform::ActionSheet> sheet);

    // The library songs offered by the song picker and which of them are ticked.
    std::vector<platform::MediaItem> m_library;
    std::vector<bool> m_picked;
    std::unique_ptr<platform::MusicPlayer> m_player;
    std::vector<platform::MediaItem> m_items;
    // Stored songs the library does not have now; they stay in the file while the user keeps a list.
    std::vector<std::string> m_unresolved;
    // What the file holds as far as this run knows; nothing written while it matches.
    bool m_fileRead = false;
    // The file could not be read: it stays as it is until the user changes the playlist.
    bool m_keepUnreadFile = false;
    std::vector<platform::ObserverToken> m_observers;
    std::vector<platform::ObserverToken> m_playerObservers;
    platform::Timer m_updateTimer;
    platform::DelayedCalls m_nibLoad;
};
