#pragma once

// Hands a file to another application through the open-in menu. Which applications are
// installed (by the file extensions they take) is the device's business; with none for the
// file, the menu cannot be shown and presentOpenInMenu answers false. A file handed over is
// recorded, so a device script or a test can see what left the application. The menu covers the
// device's screen, so it is given no view or rectangle to stand at.

#include <string>
#include <vector>

class DocumentInteractionController;

class DocumentInteractionControllerDelegate {
public:
    virtual ~DocumentInteractionControllerDelegate() = default;
    virtual void documentInteractionControllerWillPresentOpenInMenu(DocumentInteractionController&) {}
    virtual void documentInteractionControllerDidDismissOpenInMenu(DocumentInteractionController&) {}
};

class DocumentInteractionController {
public:
    // Whether the platform offers the controller at all (older systems do not).
    static bool isAvailable();
    static void setAvailable(bool available);
    // Extensions (without the dot) that installed applications take.
    static void setReceivingExtensions(std::vector<std::string> extensions);
    static const std::vector<std::string>& handedOverFiles();
    static void reset();

    explicit DocumentInteractionController(std::string path) : m_path(std::move(path)) {}
    const std::string& path() const { return m_path; }

    // Shows the menu when some application takes the file; the user's pick hands it over at
    // once (chooseApplication) or closes the menu (dismissMenu).
    bool presentOpenInMenu();
    bool isMenuVisible() const { return m_menuVisible; }
    void chooseApplication();
    void dismissMenu();

    DocumentInteractionControllerDelegate* delegate = nullptr;

private:
    std::string m_path;
    bool m_menuVisible = false;
};
