/*
 * Simulates handing files to other applications, with one state for the whole process standing for
 * the device. presentOpenInMenu() opens the menu if the file's extension is among those
 * registered; after that chooseApplication() records the path and closes the menu, or
 * dismissMenu() just closes it. Both do nothing while no menu is open.
 */
#include "sharing/DocumentInteractionController.h"

#include <algorithm>

namespace {

struct Device {
    bool available = true;
    std::vector<std::string> extensions;
    std::vector<std::string> handedOver;
};

// Created at first use and shared by all controllers, so settings and recorded files outlast any
// one of them until reset().
Device& device() {
    static Device state;
    return state;
}

std::string extensionOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    // A dot before the last slash belongs to a folder: "a.b/file" has no extension, while
    // "x.tar.gz" gives "gz". Case is kept, so "GPX" and "gpx" differ.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    return path.substr(dot + 1);
}

} // namespace

bool DocumentInteractionController::isAvailable() {
    return device().available;
}
void DocumentInteractionController::setAvailable(bool available) {
    device().available = available;
}
void DocumentInteractionController::setReceivingExtensions(std::vector<std::string> extensions) {
    device().extensions = std::move(extensions);
}
const std::vector<std::string>& DocumentInteractionController::handedOverFiles() {
    return device().handedOver;
}
void DocumentInteractionController::reset() {
    // Also empties the list that references from handedOverFiles() point to.
    device() = Device();
}

bool DocumentInteractionController::presentOpenInMenu() {
    const auto& extensions = device().extensions;
    if (std::find(extensions.begin(), extensions.end(), extensionOf(m_path)) == extensions.end())
        return false;
    // The delegate hears of the menu before the flag is set, so isMenuVisible() is still false
    // inside this callback.
    if (delegate)
        delegate->documentInteractionControllerWillPresentOpenInMenu(*this);
    m_menuVisible = true;
    return true;
}

void DocumentInteractionController::chooseApplication() {
    if (!m_menuVisible)
        return;
    // Recorded before closing, so the delegate already finds the file in the list when told of the
    // dismissal.
    device().handedOver.push_back(m_path);
    dismissMenu();
}

void DocumentInteractionController::dismissMenu() {
    if (!m_menuVisible)
        return;
    // Cleared before the callback, so a delegate that calls dismissMenu() again returns at once
    // and is not told twice.
    m_menuVisible = false;
    if (delegate)
        delegate->documentInteractionControllerDidDismissOpenInMenu(*this);
}
