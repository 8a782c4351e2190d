// Owners of the Win32 handles the window holds, one line each over the one owner template.
#pragma once

#include <windows.h>

#include <unknwn.h>

#include "common/UniqueHandle.h"

namespace quorbel {

// The system's call that gives back each kind of handle.
struct Win32Close {
  void operator()(HFONT font) const noexcept { DeleteObject(font); }
  void operator()(HICON icon) const noexcept { DestroyIcon(icon); }
  void operator()(HHOOK hook) const noexcept { UnhookWindowsHookEx(hook); }
  void operator()(IUnknown* object) const noexcept { object->Release(); }
};

using UniqueFont = UniqueHandle<HFONT, Win32Close>;
using UniqueIcon = UniqueHandle<HICON, Win32Close>;  // one the program loaded, not a shared one
using UniqueHook = UniqueHandle<HHOOK, Win32Close>;
template <typename Interface>
using UniqueComReference = UniqueHandle<Interface*, Win32Close>;

}  // namespace quorbel
