#pragma once

// The object an interface file is loaded for ("File's Owner"). The loader offers it every object
// that carries an outlet name and every action name the file uses; the owner binds the ones it
// has (OutletBinder). Delegates and data sources that the file points at the owner are found by
// dynamic_cast of the owner to the interface needed.

#include <string>

namespace platform {

class OutletBinder;

class InterfaceOwner {
public:
    virtual ~InterfaceOwner() = default;
    virtual void bindOutlets(OutletBinder& binder) = 0;
};

} // namespace platform
