// The one place the window's texts are pinned as the operator reads them: every other test, and
// boardctl, takes them from panel/WindowTexts.h (or `probe texts`), so a text changed on purpose
// fails here alone. The readout of a value is pinned in NumberTextTest, the open's error text in
// UsbDeviceTest.
#include "panel/WindowTexts.h"

#include <gtest/gtest.h>

#include <string>

namespace quorbel {
namespace {

TEST(WindowTexts, AsTheOperatorReadsThem) {
  const struct {
    const char* what;
    std::string text;
    const char* reads;
  } cases[] = {
      {"the window's caption", kWindowCaption, "Quorbel"},
      {"the Exit button, E its access key", kExitButtonCaption, "&Exit"},
      {"the value box at start", kValueBoxText, "0"},
      {"the value box's tooltip", kValueBoxTooltip, "Enter number 0 to 2047 or use arrow keys."},
      {"the readout at start", kReadoutCaption, "0mA"},
      {"the status line with no board to open", kNoControllerText,
       "No controller, check USB connection."},
      {"the status line after a poll", SerialNumberCaption(513), "Serial Number: 513"},
      {"a poll that read nothing", SerialNumberCaption(0), "Serial Number: 0"},
      {"the largest serial number", SerialNumberCaption(4294967295u), "Serial Number: 4294967295"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.text, c.reads) << c.what;
}

}  // namespace
}  // namespace quorbel
