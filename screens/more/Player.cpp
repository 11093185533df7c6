#include "screens/more/Player.h"

#include "model/Config.h"
#include "model/DeviceHardware.h"
#include "model/NotificationNames.h"
#include "platform/foundation/ApplicationNotifications.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileIO.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "screens/more/MorePage.h"
#include "screens/more/PlaylistArchive.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>

namespace {

constexpr int32_t kSimulator = 1;
constexpr uint32_t kNotFound = 0x7FFFFFFF;
using platform::MusicPlayer;

// 0 to count - 1: where each song of an edited list stood before the edit, until the edit moves them.
std::vector<size_t> rowsOfPlaylist(size_t count) {
    std::vector<size_t> rows(count);
    std::iota(rows.begin(), rows.end(), size_t(0));
    return rows;
}

template <typename T> void moveRow(std::vector<T>& rows, size_t from, size_t to) {
    T moved = std::move(rows[from]);
    rows.erase(rows.begin() + std::ptrdiff_t(from));
    rows.insert(rows.begin() + std::ptrdiff_t(to), std::move(moved));
}

} // namespace

std::unique_ptr<Player> Player::create(Config& config, TwitMessage* twitProcessor) {
    if (DeviceHardware().platformType() == kSimulator)
        return nullptr;
    return std::unique_ptr<Player>(new Player(config, twitProcessor));
}

Player::Player(Config& config, TwitMessage* twitProcessor)
    : config(config), twitProcessor(twitProcessor), doUsediPod(config.useiPodPlaylist) {
    auto& center = platform::NotificationCenter::defaultCenter();
    using App = platform::ApplicationNotifications;
    m_observers.push_back(
        center.addObserver(this, App::kWillEnterForeground, [this](auto&) { refreshCurrentItem(); }));
    m_observers.push_back(center.addObserver(this, App::kDidEnterBackground, [this](auto&) {
        saveCurrentPlaybackState();
        stopNotification();
        releaseMemory();
    }));
    m_observers.push_back(
        center.addObserver(this, note::resetCustomPlaylist, [this](auto&) { resetCustomPlaylist(); }));
    // A memory warning in the foreground keeps the player observed: the saved place and the badge
    // follow the player only while it is.
    m_observers.push_back(
        center.addObserver(this, App::kDidReceiveMemoryWarning, [this](auto&) { releaseMemory(); }));
    if (!doUsediPod && config.customPlaybackState == MusicPlayer::kPlaying)
        setupPlayer();
    // The page's controls are built at its first showing (loadNibBackground).
    playerController = std::make_unique<MorePage>();
    playerController->view().setBackgroundColor(platform::Color::blackColor());
    playerController->view().setAccessibilityIdentifier("playerPage");
    pushViewController(*playerController, false);
    setDelegate(this);
}

Player::~Player() {
    setDelegate(nullptr);
    m_updateTimer.invalidate();
}

void Player::deInit() {
    stopNotification();
    m_updateTimer.invalidate();
    if (!doUsediPod)
        saveCustomItems();
}

// ---- set-up and transport ----

void Player::setupPlayer() {
    if (m_player)
        return;
    // The system player of the phone is not there on this device: both modes drive our own
    // player; only own playlist mode keeps a playlist.
    m_player = std::make_unique<MusicPlayer>();
    // Restoring the queue reports player changes, which overwrite the saved state: read it first.
    const bool wasPlaying = config.customPlaybackState == MusicPlayer::kPlaying;
    startNotification();
    if (!doUsediPod) {
        loadCustomState();
        if (wasPlaying)
            play();
    }
    startUpdateTimer();
}

void Player::play() {
    setupPlayer();
    m_player->play();
}

void Player::pause() {
    if (m_player)
        m_player->pause();
}

void Player::next() {
    setupPlayer();
    m_player->skipToNextItem();
}

void Player::previous() {
    setupPlayer();
    m_player->skipToPreviousItem();
}

bool Player::isPlaying() const {
    return m_player && m_player->playbackState() == MusicPlayer::kPlaying;
}

size_t Player::indexInPlaylist() const {
    if (!m_player || !m_player->nowPlayingItem())
        return MusicPlayer::kNotFound;
    auto at = std::find(m_items.begin(), m_items.end(), *m_player->nowPlayingItem());
    // The queue may hold a song twice: the player's own index tells which one plays.
    const size_t own = m_player->indexOfNowPlayingItem();
    if (own < m_items.size() && m_items[own] == *m_player->nowPlayingItem())
        return own;
    return at == m_items.end() ? MusicPlayer::kNotFound : size_t(at - m_items.begin());
}

void Player::rewindPressed() {
    if (doUsediPod) {
        previous();
        return;
    }
    if (m_items.empty() || !m_player)
        return;
    const size_t i = indexInPlaylist();
    if (i == MusicPlayer::kNotFound)
        m_player->setNowPlayingIndex(0);
    else if (i > 0)
        previous();
    else
        m_player->setNowPlayingIndex(m_items.size() - 1);
}

void Player::forwardPressed() {
    if (doUsediPod) {
        next();
        return;
    }
    if (m_items.empty() || !m_player)
        return;
    const size_t i = indexInPlaylist();
    if (i == MusicPlayer::kNotFound)
        m_player->setNowPlayingIndex(m_items.size() - 1);
    else if (i + 1 < m_items.size())
        next();
    else
        m_player->setNowPlayingIndex(0);
}

// The player announces no change of shuffle or repeat: the settings take the new mode at once
// rather than at the next change of song or state, which may not come before the run ends.
void Player::toggleShuffle() {
    setupPlayer();
    m_player->setShuffleMode(m_player->shuffleMode() == MusicPlayer::kShuffleOff ? MusicPlayer::kShuffleSongs
                                                                                 : MusicPlayer::kShuffleOff);
    stateChangedNotification();
}

void Player::toggleRepeat() {
    setupPlayer();
    m_player->setRepeatMode(m_player->repeatMode() == MusicPlayer::kRepeatNone ? MusicPlayer::kRepeatAll
                                                                               : MusicPlayer::kRepeatNone);
    stateChangedNotification();
}

// ---- observation and the saved place ----

void Player::startNotification() {
    if (!m_player || !m_playerObservers.empty())
        return;
    auto& center = platform::NotificationCenter::defaultCenter();
    for (auto name : {MusicPlayer::kNowPlayingItemDidChange, MusicPlayer::kPlaybackStateDidChange}) {
        m_playerObservers.push_back(center.addObserver(this, name, [this](const platform::Notification& n) {
            if (n.object == m_player.get())
                stateChangedNotification();
        }));
    }
    m_player->beginGeneratingPlaybackNotifications();
}

void Player::stopNotification() {
    if (m_playerObservers.empty())
        return;
    m_playerObservers.clear();
    if (m_player)
        m_player->endGeneratingPlaybackNotifications();
}

void Player::stateChangedNotification() {
    if (!m_player)
        return;
    config.playerPlaybackState = m_player->playbackState();
    if (!doUsediPod) {
        config.customShuffleMode = m_player->shuffleMode();
        config.customRepeatMode = m_player->repeatMode();
        config.customPlaybackState = m_player->playbackState();
        const size_t index = indexInPlaylist();
        config.customNowPlaying = index == MusicPlayer::kNotFound ? 0u : uint32_t(index);
    }
    updateScreen();
    platform::post(note::playerStateChanged);
    platform::post(note::updateBadges);
}

void Player::startUpdateTimer() {
    m_updateTimer = platform::Timer::scheduled(0.1, true, [this] { updateTimerProcessor(); });
}

void Player::stopUpdateTimer() {
    m_updateTimer.invalidate();
}

void Player::updateTimerProcessor() {
    if (!m_player)
        return;
    if (!doUsediPod)
        config.customCurrentPlaybackTime = m_player->currentPlaybackTime();
    if (isPlaying())
        updateSongProgress();
}

void Player::saveCurrentPlaybackState() {
    // The song picker does not wait over the background: its picks are given up, as with Cancel.
    if (modalViewController())
        dismissModalViewControllerAnimated(false);
    currentPlaybackState = config.customPlaybackState;
    currentPlaybackTime = config.customCurrentPlaybackTime;
    currentPlayingItem = config.customNowPlaying;
}

void Player::refreshCurrentItem() {
    if (!doUsediPod && m_player && currentPlayingItem != kNotFound) {
        if (currentPlayingItem < m_items.size())
            m_player->setNowPlayingIndex(currentPlayingItem);
        else if (!m_items.empty())
            m_player->setNowPlayingIndex(m_items.size() - 1);
        if ((currentPlaybackState == MusicPlayer::kPlaying ||
             config.customPlaybackState == MusicPlayer::kPlaying) &&
            !isPlaying())
            play();
        m_player->setCurrentPlaybackTime(currentPlaybackTime);
    }
    startNotification();
}

// ---- the playlist ----

void Player::replaceQueueWithCollection(std::vector<platform::MediaItem> items) {
    if (items.empty())
        m_unresolved.clear();
    // The user has chosen a playlist of their own: an unreadable old file may now be replaced.
    m_keepUnreadFile = false;
    editButton.setEnabled(!items.empty());
    m_items = std::move(items);
    if (m_player)
        m_player->setQueue(m_items);
    saveCustomItems();
}

// The platform's player starts a new queue from its first song, paused, and draws a new shuffled
// order. Deleting or moving a song only changes the list: the player stops only when the last song
// goes. So the song that plays is put back where it now stands, at its place, playing or paused as
// before, and a shuffled round goes on in the order it had, so that each song still to come plays
// once. When the song that played was the one deleted, the song after it in the play order takes
// over from its start (the one before it when it was the last): without shuffle, the song now in
// its row. (This mends the music stopping and the player jumping to the first song at every edit,
// and a shuffled round drawn again at every edit, which skipped songs and stopped early.)
void Player::replaceKeepingPlace(std::vector<platform::MediaItem> items, const std::vector<size_t>& origins) {
    const bool wasPlaying = isPlaying();
    const double position = m_player ? m_player->currentPlaybackTime() : 0.0;
    const size_t before = indexInPlaylist();
    // The play order in the new list's rows, and where in it the song that played stood if it went.
    std::vector<size_t> order;
    size_t deletedAt = MusicPlayer::kNotFound;
    if (m_player) {
        for (size_t old : m_player->playOrder()) {
            auto at = std::find(origins.begin(), origins.end(), old);
            if (at != origins.end())
                order.push_back(size_t(at - origins.begin()));
            else if (old == before)
                deletedAt = order.size();
        }
    }
    replaceQueueWithCollection(std::move(items));
    if (!m_player || m_items.empty() || order.size() != m_items.size() || before == MusicPlayer::kNotFound)
        return;
    m_player->setPlayOrder(order);
    if (deletedAt == MusicPlayer::kNotFound) {
        m_player->setNowPlayingIndex(
            size_t(std::find(origins.begin(), origins.end(), before) - origins.begin()));
        m_player->setCurrentPlaybackTime(position);
    } else {
        m_player->setNowPlayingIndex(deletedAt < order.size() ? order[deletedAt] : order.back());
    }
    if (wasPlaying)
        m_player->play();
}

void Player::addSongs(const std::vector<platform::MediaItem>& picked) {
    if (picked.empty())
        return;
    setupPlayer();
    const bool wasPlaying = isPlaying();
    std::vector<platform::MediaItem> items = m_items;
    items.insert(items.end(), picked.begin(), picked.end());
    replaceQueueWithCollection(std::move(items));
    if (!m_player)
        return;
    // A new queue only takes hold once the player is started: a playing player plays on from the
    // queue's first song, a paused one is left paused on it.
    if (wasPlaying) {
        m_player->pause();
        m_player->play();
    } else {
        m_player->play();
        m_player->pause();
    }
}

void Player::deleteSong(size_t row) {
    if (row >= m_items.size())
        return;
    if (m_items.size() == 1) {
        if (m_player)
            m_player->stop();
        replaceQueueWithCollection({});
        return;
    }
    std::vector<platform::MediaItem> items = m_items;
    std::vector<size_t> origins = rowsOfPlaylist(m_items.size());
    items.erase(items.begin() + std::ptrdiff_t(row));
    origins.erase(origins.begin() + std::ptrdiff_t(row));
    replaceKeepingPlace(std::move(items), origins);
}

void Player::moveSong(size_t from, size_t to) {
    if (from >= m_items.size() || to >= m_items.size() || from == to)
        return;
    // The dragged song lands on the destination row and the songs between shift by one, as the
    // table already shows them.
    std::vector<platform::MediaItem> items = m_items;
    std::vector<size_t> origins = rowsOfPlaylist(m_items.size());
    moveRow(items, from, to);
    moveRow(origins, from, to);
    replaceKeepingPlace(std::move(items), origins);
}

void Player::resetCustomPlaylist() {
    if (doUsediPod || !m_player)
        return;
    m_player->stop();
    replaceQueueWithCollection({});
}

std::vector<std::string> Player::referencesToStore() const {
    std::vector<std::string> references;
    references.reserve(m_items.size() + m_unresolved.size());
    for (const auto& item : m_items)
        references.push_back(item.reference);
    references.insert(references.end(), m_unresolved.begin(), m_unresolved.end());
    return references;
}

bool Player::saveCustomItems() {
    if (doUsediPod || !m_player || !m_fileRead || m_keepUnreadFile)
        return false;
    const std::vector<std::string> references = referencesToStore();
    const std::string path = PlaylistArchive::path();
    // Every save writes the whole list again, changed or not, so the file holds what the player
    // holds whatever happened to it in between.
    if (references.empty()) {
        if (auto erased = PlaylistArchive::erase(path); !erased) {
            platform::warn("Player: " + erased.error().message);
            platform::noteFailedWrite(path, erased.error());
            return false;
        }
        return true;
    }
    // The old file stays whole when the new one cannot be written; the next save tries again, and
    // until one goes through the run counts the playlist as unsaved.
    if (auto written = PlaylistArchive::write(path, references); !written) {
        platform::warn("Player: could not save the playlist: " + written.error().message);
        platform::noteFailedWrite(path, written.error());
        return false;
    }
    return true;
}

void Player::eraseCustomItems() {
    if (auto erased = PlaylistArchive::erase(PlaylistArchive::path()); !erased)
        platform::warn("Player: " + erased.error().message);
}

void Player::loadCustomState() {
    if (m_fileRead || !m_player)
        return;
    m_fileRead = true;
    const uint32_t nowPlaying = config.customNowPlaying;
    const double position = config.customCurrentPlaybackTime;
    const int32_t shuffle = config.customShuffleMode;
    const int32_t repeat = config.customRepeatMode;
    auto stored = PlaylistArchive::read(PlaylistArchive::path());
    if (!stored) {
        platform::warn("Player: the playlist file is left as it is and the playlist starts empty: " +
                       stored.error().message);
        m_keepUnreadFile = true;
        return;
    }
    std::vector<platform::MediaItem> items;
    for (const auto& reference : *stored) {
        if (auto item = platform::MusicLibrary::itemWithReference(reference))
            items.push_back(std::move(*item));
        else
            m_unresolved.push_back(reference);
    }
    if (!m_unresolved.empty())
        platform::warn("Player: " + std::to_string(m_unresolved.size()) +
                       " stored songs are not in the music library now; they stay in the playlist file");
    if (items.empty())
        return;
    m_items = std::move(items);
    m_player->setQueue(m_items);
    if (nowPlaying < m_items.size())
        m_player->setNowPlayingIndex(nowPlaying);
    m_player->setCurrentPlaybackTime(position);
    m_player->setShuffleMode(shuffle);
    m_player->setRepeatMode(repeat);
    stateChangedNotification();
}

// ---- times ----

std::string Player::formatTrackTime(double seconds, bool withHours) {
    const double clamped = std::isfinite(seconds) && seconds > 0.0 ? std::min(seconds, 359999.0) : 0.0;
    const auto whole = static_cast<unsigned>(std::floor(clamped));
    char text[16];
    if (withHours)
        std::snprintf(text, sizeof text, "%02u:%02u:%02u", whole / 3600, whole / 60 % 60, whole % 60);
    else
        std::snprintf(text, sizeof text, "%02u:%02u", whole / 60 % 60, whole % 60);
    return text;
}

std::string Player::currentPositionText() const {
    if (!m_player || !m_player->nowPlayingItem())
        return {};
    const double duration = m_player->nowPlayingItem()->playbackDuration;
    return formatTrackTime(m_player->currentPlaybackTime(), duration >= 3600.0);
}

std::string Player::songLenghtText() const {
    if (!m_player || !m_player->nowPlayingItem())
        return {};
    const double duration = m_player->nowPlayingItem()->playbackDuration;
    return "-" + formatTrackTime(duration - m_player->currentPlaybackTime(), duration >= 3600.0);
}
