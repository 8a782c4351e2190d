// txtCurrent, the box the operator types the DAC value into, with its name for screen readers and
// its tooltip. Its key-downs are handed on before the box acts on them, it tells a change from a
// notification of none, and its colour says whether the value on screen went out.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>

#include "panel/FormView.h"

namespace quorbel {

class ValueBox {
 public:
  ValueBox() = default;
  ValueBox(const ValueBox&) = delete;
  ValueBox& operator=(const ValueBox&) = delete;

  // Where a key-down goes, with its virtual key code.
  using KeyDownHandler = std::function<void(std::int16_t keyCode)>;

  // The box (and the undrawn label naming it, just before it) as children of parent. Win32
  // delivers the box's key-downs to the box, not to its parent: each goes to onKeyDown first.
  bool Create(HWND parent, HINSTANCE instance, int id, int nameId, KeyDownHandler onKeyDown);
  HWND Handle() const { return box_; }
  HWND Tooltip() const { return tooltip_; }

  std::string Text() const;
  void SetText(const std::string& text);
  void SetColour(TextColour colour);
  // As a dialog's edit control when the dialog manager gives it the focus: what the operator
  // types first replaces the text rather than standing in front of it.
  void SelectAll() { SendMessageW(box_, EM_SETSEL, 0, -1); }

  // EN_CHANGE: true when the text really differs from the one at the last change.
  bool TextChanged();
  // WM_CTLCOLOREDIT for the box: the brush it is drawn with.
  LRESULT OnColour(HDC dc) const;

 private:
  static LRESULT CALLBACK Procedure(HWND box, UINT message, WPARAM wParam, LPARAM lParam,
                                    UINT_PTR subclassId, DWORD_PTR self);
  LRESULT HandleMessage(HWND box, UINT message, WPARAM wParam, LPARAM lParam);
  void AddTooltip(HWND parent, HINSTANCE instance);

  HWND box_ = nullptr;
  HWND tooltip_ = nullptr;
  KeyDownHandler onKeyDown_;
  TextColour colour_ = TextColour::Black;
  std::wstring lastText_;  // at the last change, or as the box was created
};

}  // namespace quorbel
