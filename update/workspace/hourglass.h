#pragma once

#include "platform/ui/screen.h"
#include "platform/ui/services.h"

namespace korvis::update {

/// Sets the hourglass for the life of the guard and puts back the pointer it found on every way
/// out: the default while the user works, the start's hourglass while the window loads (so the
/// hourglass stays until the start is done). `restore` puts it back early, before a message.
class HourglassGuard
{
public:
    HourglassGuard() : mPrevious(ui::screen().MousePointer()) { ui::screen().setMousePointer(ui::Pointer::Hourglass); }
    ~HourglassGuard() { restore(); }
    HourglassGuard(const HourglassGuard &) = delete;
    HourglassGuard &operator=(const HourglassGuard &) = delete;

    void restore()
    {
        if (mActive)
            ui::screen().setMousePointer(mPrevious);
        mActive = false;
    }

private:
    int mPrevious;
    bool mActive = true;
};

} // namespace korvis::update
