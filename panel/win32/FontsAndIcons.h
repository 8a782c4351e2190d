// The controls' fonts and the window's icons at the window's DPI, replaced at each DPI change:
// the controls and the window take the new ones before the old ones are let go.
#pragma once

#include <windows.h>

#include <initializer_list>

#include "panel/win32/Dpi.h"
#include "panel/win32/Owners.h"

namespace quorbel {

class FontsAndIcons {
 public:
  FontsAndIcons();

  // The system's message font for the controls, its status font for the tooltip (when there is
  // one).
  void SetFonts(const DpiFunctions& functions, int dpi, std::initializer_list<HWND> controls,
                HWND tooltip);
  // The large icon (taskbar, Alt+Tab) and the small one (caption) from the program's icon group.
  void SetIcons(const DpiFunctions& functions, int dpi, HWND window, HINSTANCE instance);

 private:
  UniqueFont font_;
  UniqueFont tooltipFont_;
  UniqueIcon bigIcon_;
  UniqueIcon smallIcon_;
  // comctl32's, looked up at run time (its import library lacks it); null where there is none.
  HRESULT(WINAPI* loadIconWithScaleDown_)(HINSTANCE, PCWSTR, int, int, HICON*);
};

}  // namespace quorbel
