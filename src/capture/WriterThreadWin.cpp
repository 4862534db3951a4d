// Windows raises no signal for a pipe without a reader: only the priority.

#include "capture/WriterThread.h"

#include <windows.h>

void prepareCaptureWriterThread() {
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
}
