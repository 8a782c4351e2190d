// Other programs' messages: any program may post the window any message with any parameters. The
// messages only the system sends reach a window sent, from inside calls on its own thread, never
// through the queue: posted, they are another program's.
#pragma once

#include <windows.h>

#include "panel/win32/Owners.h"

namespace quorbel {

// A window's creation and destruction, its activation and size, the DPI messages, and what the
// controls and the dialog navigation ask of the window.
bool IsSentOnlyBySystem(UINT message);

// While the owner holds the hook, those messages become WM_NULL, which every window ignores, when
// they come posted to any window of this thread.
UniqueHook IgnorePostedSystemMessages();

}  // namespace quorbel
