/*
 * Finds the first live window without a parent, in creation order, reading the window table under
 * the layer's lock.
 */
#include "user32/programMainWindow.h"

#include "core/platformState.h"

namespace standin {

HWND programMainWindow()
{
    std::lock_guard<std::mutex> held(platform().lock);
    for (HWND handle : platform().windowOrder) {
        auto found = platform().windows.find(handle);
        if (found != platform().windows.end() && found->second.record.alive && !found->second.record.parent)
            return handle;
    }
    return nullptr;
}

}  // namespace standin
