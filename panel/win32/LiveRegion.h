// The status line as a live region: screen readers speak a control's new text while the focus is
// elsewhere only when the control's UI Automation LiveSetting says so. A Win32 label has no such
// property of its own; the system's accessibility property services annotate the label's window
// with it, and UI Automation's view of the label reports it from there.
#pragma once

#include <windows.h>

#include <objbase.h>
#include <oleacc.h>

#include <functional>

#include "panel/win32/Owners.h"

namespace quorbel {

// The property services are COM objects: this thread in a single-threaded COM apartment, as a
// thread with windows is; empty when COM did not start on it.
struct LeaveComApartment {
  void operator()(bool /*entered*/) const noexcept { CoUninitialize(); }
};
using ComApartment = UniqueHandle<bool, LeaveComApartment>;
ComApartment EnterComApartment();

using UniqueAccPropServices = UniqueComReference<IAccPropServices>;

// Where the window gets the property services from; an empty owner when there are none.
using AccPropServicesSource = std::function<UniqueAccPropServices()>;
// The system's, from oleacc (COM must be started on the thread).
UniqueAccPropServices CreateSystemAccPropServices();

// A control marked as a polite live region (screen readers finish what they are saying, then
// speak its change), through the services held: when the owner lets go, the mark comes off the
// control and the services are released.
struct UnmarkLiveRegion {
  void operator()(IAccPropServices* services) const noexcept;
  HWND Control = nullptr;
};
using PoliteLiveRegion = UniqueHandle<IAccPropServices*, UnmarkLiveRegion>;

// An empty owner when there are no services or they refused the mark.
PoliteLiveRegion MarkPoliteLiveRegion(UniqueAccPropServices services, HWND control);

}  // namespace quorbel
