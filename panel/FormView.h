// What the panel's handlers need of the window: the value box, the status line and its tag, the
// readout, and ending the program. The program's window implements it on Win32; tests
// implement it in memory.
#pragma once

#include <string>

#include "device/UsbDevice.h"

namespace quorbel {

enum class TextColour {
  Black,     // the board has the value on screen: its last write's transfers all went through
  GreyText,  // the system grey-text colour: the value on screen may not be what the board has
};

class FormView : public StatusTagSlot {
 public:
  // The value box, txtCurrent. Setting its text raises txtCurrent_Change before the call returns.
  virtual std::string ValueBoxText() const = 0;
  virtual void SetValueBoxText(const std::string& text) = 0;
  virtual void SetValueBoxColour(TextColour colour) = 0;
  // False while the window cannot take the focus yet (before it is first shown).
  virtual bool FocusValueBox() = 0;

  // The status line, lblSerNum: its caption and its undrawn tag (the tag setter comes from
  // StatusTagSlot).
  virtual void SetStatusLineCaption(const std::string& caption) = 0;
  virtual std::string StatusLineTag() const = 0;

  // The readout, lblMv.
  virtual void SetReadoutCaption(const std::string& caption) = 0;

  // Ends the program at once: no further event runs.
  virtual void EndProgram() = 0;
};

}  // namespace quorbel
