// A child control of the panel's window, created visible at no size: the layout places it.
#pragma once

#include <windows.h>

namespace quorbel {

inline HWND CreateChild(HWND parent, const wchar_t* className, const wchar_t* text, DWORD style,
                        int id, HINSTANCE instance, DWORD exStyle = 0) {
  return CreateWindowExW(exStyle, className, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0,
                         parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance,
                         nullptr);
}

}  // namespace quorbel
