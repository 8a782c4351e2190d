// The controls' fonts and the window's icons at the window's DPI, replaced at each DPI change and
// each change of the system's text size: the controls and the window take the new ones before the
// old ones are let go. A control's font is the system's message font, made smaller where the texts
// the control shows would not fit its rectangle in it (a large text size setting).
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "panel/win32/Dpi.h"
#include "panel/win32/Owners.h"

namespace quorbel {

// A control, the texts it must show whole, and the room it has for them in pixels.
struct TextRoom {
  HWND Control;
  SIZE Room;
  UINT Format;  // DrawText's: DT_SINGLELINE, or DT_WORDBREAK for lines that wrap; DT_NOPREFIX
  std::vector<std::wstring> Texts;
};

// The message font (or a font like it) made to fit the room: its own height where the texts fit
// in it, else the largest smaller one in which they do (down to a smallest readable size).
LOGFONTW FontThatFits(LOGFONTW font, const TextRoom& room);
// Whether every text of the room fits it in the font.
bool TextsFit(HFONT font, const TextRoom& room);

class FontsAndIcons {
 public:
  FontsAndIcons();

  // For each control, the system's message font made to fit its room; the status font for the
  // tooltip (when there is one).
  void SetFonts(const DpiFunctions& functions, int dpi, const std::vector<TextRoom>& controls,
                HWND tooltip);
  // The large icon (taskbar, Alt+Tab) and the small one (caption) from the program's icon group.
  void SetIcons(const DpiFunctions& functions, int dpi, HWND window, HINSTANCE instance);

 private:
  std::vector<UniqueFont> fonts_;  // one for each control, in their order
  UniqueFont tooltipFont_;
  UniqueIcon bigIcon_;
  UniqueIcon smallIcon_;
  // comctl32's, looked up at run time (its import library lacks it); null where there is none.
  HRESULT(WINAPI* loadIconWithScaleDown_)(HINSTANCE, PCWSTR, int, int, HICON*);
};

}  // namespace quorbel
