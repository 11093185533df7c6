#pragma once

// Something that can take a touch: views and view controllers. A touch goes to the view it
// landed on and travels up the chain (view, its controller when it is the controller's root
// view, its superview, ...) until a responder overrides touchesEnded and keeps it.

namespace platform {

class Touch;

class Responder {
public:
    virtual ~Responder() = default;

    virtual Responder* nextResponder() const = 0;
    virtual void touchesEnded(const Touch& touch);
};

} // namespace platform
