#include "panel/win32/ValueBox.h"

#include <commctrl.h>

#include <utility>

#include "panel/Layout.h"
#include "panel/win32/ChildControl.h"
#include "panel/win32/WideText.h"

namespace quorbel {

namespace {

constexpr UINT_PTR kSubclassId = 1;

// Screen readers name an edit control after the label just before it, which would be the status
// line: a label of no size stands between.
constexpr wchar_t kName[] = L"DAC value, 0 to 2047";

}  // namespace

bool ValueBox::Create(HWND parent, HINSTANCE instance, int id, int nameId,
                      KeyDownHandler onKeyDown) {
  if (CreateChild(parent, L"STATIC", kName, SS_LEFT | SS_NOPREFIX, nameId, instance) == nullptr) {
    return false;
  }
  box_ = CreateChild(parent, L"EDIT", WideFromUtf8(kValueBoxText).c_str(),
                     ES_CENTER | ES_AUTOHSCROLL | WS_TABSTOP, id, instance, WS_EX_CLIENTEDGE);
  if (box_ == nullptr) return false;
  lastText_ = WindowTextOf(box_);
  onKeyDown_ = std::move(onKeyDown);
  SendMessageW(box_, EM_SETLIMITTEXT, kValueBoxTypingLimit, 0);
  if (!SetWindowSubclass(box_, &ValueBox::Procedure, kSubclassId,
                         reinterpret_cast<DWORD_PTR>(this))) {
    return false;
  }
  AddTooltip(parent, instance);
  return true;
}

void ValueBox::AddTooltip(HWND parent, HINSTANCE instance) {
  tooltip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP,
                             CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, parent,
                             nullptr, instance, nullptr);
  if (tooltip_ == nullptr) return;
  static const std::wstring text = WideFromUtf8(kValueBoxTooltip);
  TTTOOLINFOW tool{};
  tool.cbSize = TTTOOLINFOW_V2_SIZE;
  tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;  // the tooltip watches the box's pointer itself
  tool.hwnd = parent;
  tool.uId = reinterpret_cast<UINT_PTR>(box_);
  tool.lpszText = const_cast<wchar_t*>(text.c_str());
  SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

std::string ValueBox::Text() const { return Utf8FromWide(WindowTextOf(box_)); }

void ValueBox::SetText(const std::string& text) {
  // The box notifies the new text before the call returns: txtCurrent_Change runs inside it.
  SetWindowTextW(box_, WideFromUtf8(text).c_str());
  // The caret goes behind the new text, where the operator continues typing.
  const LRESULT length = GetWindowTextLengthW(box_);
  SendMessageW(box_, EM_SETSEL, static_cast<WPARAM>(length), length);
}

void ValueBox::SetColour(TextColour colour) {
  if (colour == colour_) return;
  colour_ = colour;
  InvalidateRect(box_, nullptr, TRUE);
}

bool ValueBox::TextChanged() {
  // Some edit controls notify a typed character they refused at the limit, and a text set to
  // what the box shows is no change either.
  std::wstring text = WindowTextOf(box_);
  if (text == lastText_) return false;
  lastText_ = std::move(text);
  return true;
}

LRESULT ValueBox::OnColour(HDC dc) const {
  // The system's colour for window text stays readable in a high-contrast scheme.
  SetTextColor(dc, GetSysColor(colour_ == TextColour::Black ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
  SetBkColor(dc, GetSysColor(COLOR_WINDOW));
  return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
}

LRESULT CALLBACK ValueBox::Procedure(HWND box, UINT message, WPARAM wParam, LPARAM lParam,
                                     UINT_PTR /*subclassId*/, DWORD_PTR self) {
  return reinterpret_cast<ValueBox*>(self)->HandleMessage(box, message, wParam, lParam);
}

LRESULT ValueBox::HandleMessage(HWND box, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      if (onKeyDown_) onKeyDown_(static_cast<std::int16_t>(wParam));
      break;
    case WM_CHAR:
      // Enter did its work as a key-down; a single-line box would beep at its character.
      if (wParam == L'\r') return 0;
      break;
    case WM_GETDLGCODE:
      // Enter is the box's key, not the dialog navigation's.
      if (lParam != 0 && reinterpret_cast<const MSG*>(lParam)->message == WM_KEYDOWN &&
          reinterpret_cast<const MSG*>(lParam)->wParam == VK_RETURN) {
        return DLGC_WANTMESSAGE | DefSubclassProc(box, message, wParam, lParam);
      }
      break;
    case WM_NCDESTROY:
      RemoveWindowSubclass(box, &ValueBox::Procedure, kSubclassId);
      break;
    default:
      break;
  }
  return DefSubclassProc(box, message, wParam, lParam);
}

}  // namespace quorbel
