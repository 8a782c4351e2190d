// txtCurrent, the box the operator types the DAC value into, with its name for screen readers and
// its tooltip. Its key-downs reach the form before the box acts on them, a change counts only
// when the text really changed, and its colour says whether the value on screen went out.
#pragma once

#include <windows.h>

#include <string>

#include "panel/FormView.h"
#include "panel/MainForm.h"

namespace quorbel {

class ValueBox {
 public:
  ValueBox() = default;
  ValueBox(const ValueBox&) = delete;
  ValueBox& operator=(const ValueBox&) = delete;

  // The box (and the undrawn label naming it, just before it) as children of parent.
  bool Create(HWND parent, HINSTANCE instance, int id, int nameId);
  HWND Handle() const { return box_; }
  HWND Tooltip() const { return tooltip_; }

  // Its events reach form from now on; null: no longer.
  void Attach(MainForm* form);

  std::string Text() const;
  void SetText(const std::string& text);
  void SetColour(TextColour colour);
  // As a dialog's edit control when the dialog manager gives it the focus: what the operator
  // types first replaces the text rather than standing in front of it.
  void SelectAll() { SendMessageW(box_, EM_SETSEL, 0, -1); }

  // EN_CHANGE.
  void OnChanged();
  // WM_CTLCOLOREDIT for the box: the brush it is drawn with.
  LRESULT OnColour(HDC dc) const;

 private:
  static LRESULT CALLBACK Procedure(HWND box, UINT message, WPARAM wParam, LPARAM lParam,
                                    UINT_PTR subclassId, DWORD_PTR self);
  LRESULT HandleMessage(HWND box, UINT message, WPARAM wParam, LPARAM lParam);
  void AddTooltip(HWND parent, HINSTANCE instance);

  HWND box_ = nullptr;
  HWND tooltip_ = nullptr;
  MainForm* form_ = nullptr;
  TextColour colour_ = TextColour::Black;
  std::wstring lastText_;  // when txtCurrent_Change last ran
};

}  // namespace quorbel
