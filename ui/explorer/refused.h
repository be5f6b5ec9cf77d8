#pragma once

// A command of the window that cannot run now beeps and does nothing, as
// every one of them does.

#include "toolkit/application.h"

// Beeps unless allowed; true when it did.
inline bool Refused(bool allowed)
{
    if (!allowed)
        toolkit::Application.Beep();
    return !allowed;
}
