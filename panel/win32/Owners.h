// Owners of the Win32 handles the window holds, one line each over the one owner template.
#pragma once

#include <windows.h>

#include <objbase.h>

#include "common/UniqueHandle.h"

namespace quorbel {

// The system's call that gives back each kind of handle.
struct Win32Close {
  void operator()(HFONT font) const noexcept { DeleteObject(font); }
  void operator()(HBITMAP bitmap) const noexcept { DeleteObject(bitmap); }
  void operator()(HICON icon) const noexcept { DestroyIcon(icon); }
  void operator()(HHOOK hook) const noexcept { UnhookWindowsHookEx(hook); }
  void operator()(HMODULE module) const noexcept { FreeLibrary(module); }
  void operator()(IUnknown* object) const noexcept { object->Release(); }
};
struct LeaveComApartment {
  void operator()(bool /*entered*/) const noexcept { CoUninitialize(); }
};

using UniqueFont = UniqueHandle<HFONT, Win32Close>;
using UniqueBitmap = UniqueHandle<HBITMAP, Win32Close>;
using UniqueIcon = UniqueHandle<HICON, Win32Close>;  // one the program loaded, not a shared one
using UniqueHook = UniqueHandle<HHOOK, Win32Close>;
using UniqueModule = UniqueHandle<HMODULE, Win32Close>;
template <typename Interface>
using UniqueComReference = UniqueHandle<Interface*, Win32Close>;
// This thread in a single-threaded COM apartment, as a thread with windows is; empty when COM
// did not start on it.
using ComApartment = UniqueHandle<bool, LeaveComApartment>;

ComApartment EnterComApartment();

}  // namespace quorbel
