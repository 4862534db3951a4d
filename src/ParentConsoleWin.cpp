/*
 * Attaches to the parent's console only when stdout or stderr has no usable handle, and reopens
 * just the missing ones, so a redirected stream keeps its target.
 */
#include "ParentConsole.h"

#include <cstdio>

#include <windows.h>

namespace {
bool usable(DWORD which) {
    const HANDLE handle = GetStdHandle(which);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}
} // namespace

void useParentConsoleForOutput() {
    const bool out = usable(STD_OUTPUT_HANDLE);
    const bool err = usable(STD_ERROR_HANDLE);
    if ((out && err) || !AttachConsole(ATTACH_PARENT_PROCESS))
        return;
    if (!out)
        std::freopen("CONOUT$", "w", stdout);
    if (!err)
        std::freopen("CONOUT$", "w", stderr);
}
