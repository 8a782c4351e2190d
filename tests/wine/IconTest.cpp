// The built program's icon as the platform's icon loader reads it: for each size it is asked for,
// the group names an image of exactly that size, and the image turns into an icon whose pixels
// are the dial's (those above 48 pixels are PNG files, the others bitmaps). At every display
// scale factor, the small and the large icon are drawn at their own size, never scaled up.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "panel/win32/Owners.h"
#include "panel/win32/ResourceIds.h"
#include "tests/support/TestOwners.h"

namespace quorbel {
namespace {

using testing::UniqueBitmap;
using testing::UniqueModule;

// The version of the icon resource format CreateIconFromResourceEx documents for Win32.
constexpr DWORD kIconFormatVersion = 0x00030000;

// Windows' display scale factors, 100 % to 500 %, in hundredths, and the small and the large
// icon's size at 100 % (SM_CXSMICON, SM_CXICON), which each scales by its factor.
constexpr int kScaleFactorPercents[] = {100, 125, 150, 175, 200, 225, 250, 300, 350, 400, 450, 500};
constexpr int kIconSizesAt100Percent[] = {16, 32};

// The program's path, from the test's environment.
std::wstring ProgramPath() {
  wchar_t path[MAX_PATH] = {};
  const DWORD length = GetEnvironmentVariableW(L"QUORBEL_EXE", path, MAX_PATH);
  return length > 0 && length < MAX_PATH ? std::wstring(path, length) : std::wstring();
}

// One resource's bytes, or nothing when the module lacks it.
std::pair<const BYTE*, DWORD> Resource(HMODULE module, int id, LPCWSTR type) {
  HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), type);
  if (found == nullptr) return {nullptr, 0};
  HGLOBAL loaded = LoadResource(module, found);
  return {static_cast<const BYTE*>(LockResource(loaded)), SizeofResource(module, found)};
}

// The icon's colour pixels, top row first, as 0xAARRGGBB.
std::vector<std::uint32_t> Pixels(HICON icon, int* width, int* height) {
  ICONINFO info{};
  if (!GetIconInfo(icon, &info)) return {};
  UniqueBitmap colour(info.hbmColor);
  UniqueBitmap mask(info.hbmMask);
  BITMAP bitmap{};
  if (!colour || GetObjectW(colour.Get(), sizeof bitmap, &bitmap) == 0) return {};
  *width = bitmap.bmWidth;
  *height = bitmap.bmHeight;
  BITMAPINFO format{};
  format.bmiHeader.biSize = sizeof format.bmiHeader;
  format.bmiHeader.biWidth = bitmap.bmWidth;
  format.bmiHeader.biHeight = -bitmap.bmHeight;
  format.bmiHeader.biPlanes = 1;
  format.bmiHeader.biBitCount = 32;
  format.bmiHeader.biCompression = BI_RGB;
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(bitmap.bmWidth) * bitmap.bmHeight);
  HDC screen = GetDC(nullptr);
  const int rows =
      GetDIBits(screen, colour.Get(), 0, bitmap.bmHeight, pixels.data(), &format, DIB_RGB_COLORS);
  ReleaseDC(nullptr, screen);
  return rows == bitmap.bmHeight ? pixels : std::vector<std::uint32_t>{};
}

UniqueModule LoadProgram() {
  const std::wstring path = ProgramPath();
  EXPECT_FALSE(path.empty()) << "QUORBEL_EXE names the program";
  return UniqueModule(LoadLibraryExW(path.c_str(), nullptr,
                                     LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
}

// The width of the image the group holds for a size, as the platform's loader picks it: the
// exact size if there is one.
int PickedImageSize(HMODULE program, const BYTE* group, int size) {
  const int id =
      LookupIconIdFromDirectoryEx(const_cast<BYTE*>(group), TRUE, size, size, LR_DEFAULTCOLOR);
  const auto [image, imageBytes] = Resource(program, id, RT_ICON);
  if (image == nullptr) return 0;
  UniqueIcon icon(CreateIconFromResourceEx(const_cast<BYTE*>(image), imageBytes, TRUE,
                                           kIconFormatVersion, 0, 0, LR_DEFAULTCOLOR));
  int width = 0;
  int height = 0;
  Pixels(icon.Get(), &width, &height);
  return width;
}

TEST(ProgramIcon, EveryScaleFactorsIconsAreDrawnAtTheirOwnSize) {
  UniqueModule program = LoadProgram();
  ASSERT_TRUE(program) << GetLastError();
  const BYTE* group = Resource(program.Get(), QUORBEL_ICON_ID, RT_GROUP_ICON).first;
  ASSERT_NE(group, nullptr);
  for (const int percent : kScaleFactorPercents) {
    for (const int base : kIconSizesAt100Percent) {
      const int size = base * percent / 100;
      SCOPED_TRACE(::testing::Message() << percent << " %, " << size << " px");
      ASSERT_EQ(base * percent % 100, 0) << "a whole pixel size";
      // Not scaled at all: scaled up would be blurred, scaled down would lose detail the
      // picture has at that size.
      EXPECT_EQ(PickedImageSize(program.Get(), group, size), size);
    }
  }
}

TEST(ProgramIcon, EachSizeAskedForIsAnImageOfThatSize) {
  UniqueModule program = LoadProgram();
  ASSERT_TRUE(program) << GetLastError();
  const BYTE* group = Resource(program.Get(), QUORBEL_ICON_ID, RT_GROUP_ICON).first;
  ASSERT_NE(group, nullptr);

  for (const int size :
       {16, 20, 24, 28, 32, 36, 40, 48, 56, 64, 72, 80, 96, 112, 128, 144, 160, 256}) {
    SCOPED_TRACE(size);
    const int id =
        LookupIconIdFromDirectoryEx(const_cast<BYTE*>(group), TRUE, size, size, LR_DEFAULTCOLOR);
    ASSERT_NE(id, 0);
    const auto [image, imageBytes] = Resource(program.Get(), id, RT_ICON);
    ASSERT_NE(image, nullptr);
    // Asked for no size, the loader keeps the image's own: the one the group picked.
    UniqueIcon icon(CreateIconFromResourceEx(const_cast<BYTE*>(image), imageBytes, TRUE,
                                             kIconFormatVersion, 0, 0, LR_DEFAULTCOLOR));
    ASSERT_TRUE(icon) << GetLastError();
    int width = 0;
    int height = 0;
    const std::vector<std::uint32_t> pixels = Pixels(icon.Get(), &width, &height);
    ASSERT_EQ(width, size);
    ASSERT_EQ(height, size);
    ASSERT_EQ(pixels.size(), static_cast<std::size_t>(size) * size);
    // The hub of the dial is white; the corner outside the rounded tile is clear, no colour and
    // no alpha (the alpha byte is not looked at in the hub: a bitmap the platform converts for
    // the screen need not keep it).
    const std::uint32_t hub = pixels[static_cast<std::size_t>(size * 56 / 100) * size + size / 2];
    EXPECT_EQ(hub & 0xFFFFFFu, 0xFFFFFFu) << std::hex << hub;
    EXPECT_EQ(pixels[0], 0u) << std::hex << pixels[0];
  }
}

}  // namespace
}  // namespace quorbel
