#pragma once

// A screen whose view comes from an interface file, loaded when the view is first asked for
// (or at once, when a subclass asks for view() in its constructor). The view is the file's
// object with the outlet "view", else its first top-level view. Subclasses bind their own
// outlets and actions in bindNibOutlets; the loaded objects live as long as the screen.
//
//   class Tips : public platform::NibViewController {
//   public:
//       Tips() : NibViewController("raz_GPSTips") {}
//   protected:
//       void bindNibOutlets(platform::OutletBinder& b) override { b.outlet("titleLabel", titleLabel); }
//   };
//
// A missing file is logged by the loader and leaves an empty screen.

#include "platform/ui/InterfaceLoader.h"
#include "platform/ui/InterfaceOwner.h"
#include "platform/ui/ViewController.h"

#include <optional>
#include <string>

namespace platform {

class NibViewController : public ViewController, public InterfaceOwner {
public:
    explicit NibViewController(std::string nibName) : m_nibName(std::move(nibName)) {}
    ~NibViewController() override;

    const std::string& nibName() const { return m_nibName; }
    bool isNibLoaded() const { return m_nib.has_value(); }

    void loadView() override;
    void bindOutlets(OutletBinder& binder) final;

protected:
    virtual void bindNibOutlets(OutletBinder&) {}

private:
    std::string m_nibName;
    std::optional<LoadedInterface> m_nib;
    View* m_nibView = nullptr;
};

} // namespace platform
