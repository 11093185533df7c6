#pragma once

// The anonymous targeting profile: gender, year of birth and up to three interests, kept in the
// user defaults when valid. "Done" stores them and hands control back to the delegate. A memory
// warning while the form is away lets its view and fields go; they are built anew, empty, on next
// use.

#include "platform/foundation/ObserverToken.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

class RMSettingController;

class RMSettingControllerDelegate {
public:
    virtual ~RMSettingControllerDelegate() = default;
    virtual void settingViewControllerDismiss(RMSettingController& controller) = 0;
};

class RMSettingController : public platform::ViewController, public platform::TextFieldDelegate {
public:
    RMSettingController();
    ~RMSettingController() override;

    void viewDidLoad() override;
    void viewDidUnload() override;
    void backButtonPushed();
    // Return puts the keyboard away.
    bool textFieldShouldReturn(platform::TextField& field) override;

    RMSettingControllerDelegate* delegate = nullptr; // not owned
    platform::TextField* gender = nullptr;
    platform::TextField* yearofbirth = nullptr;
    platform::TextField* interest1 = nullptr;
    platform::TextField* interest2 = nullptr;
    platform::TextField* interest3 = nullptr;

private:
    platform::BarButtonItem m_doneItem;
    platform::ObserverToken m_memoryWarnings;
};
