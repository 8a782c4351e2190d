// The texts the panel's window shows, each made in one place: the controls' first texts, the
// caption and the tooltip in the control table (panel/Layout.h), the status line's texts here
// and in the device module, the readout by MilliampereReadout. The window and its handlers show
// them from there, and the tests and the stand-in board's tool take them from there (or from
// `probe texts`, which prints them) instead of spelling them out. docs/layout.md says where
// each one is made and which test pins it.
#pragma once

#include <cstdint>
#include <string>

#include "device/UsbDevice.h"  // kNoControllerText and OpenDeviceErrorText: the status texts
#include "panel/Layout.h"      // the window's caption, the controls' first texts, the tooltip
#include "panel/NumberText.h"  // MilliampereReadout: the readout of a value

namespace quorbel {

inline constexpr const char* kSerialNumberPrefix = "Serial Number: ";

// The status line after a poll: "Serial Number: 513".
inline std::string SerialNumberCaption(std::uint32_t serial) {
  return kSerialNumberPrefix + std::to_string(serial);
}

}  // namespace quorbel
