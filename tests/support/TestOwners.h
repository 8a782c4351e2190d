// Owners of the Win32 handles only the tests hold, one line each over the one owner template.
#pragma once

#include <windows.h>

#include "common/UniqueHandle.h"

namespace quorbel::testing {

struct TestWin32Close {
  void operator()(HBITMAP bitmap) const noexcept { DeleteObject(bitmap); }
  void operator()(HMODULE module) const noexcept { FreeLibrary(module); }
};

using UniqueBitmap = UniqueHandle<HBITMAP, TestWin32Close>;
using UniqueModule = UniqueHandle<HMODULE, TestWin32Close>;

}  // namespace quorbel::testing
