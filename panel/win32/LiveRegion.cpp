#include "panel/win32/LiveRegion.h"

#include <utility>

namespace quorbel {

namespace {

// UI Automation's LiveSetting property (LiveSetting_Property_GUID) and its value Polite, from the
// Windows SDK's UIAutomationCoreApi.h and UIAutomationCore.h; mingw-w64's headers lack both.
constexpr GUID kLiveSettingProperty = {
    0xc12bcd8e, 0x2a8e, 0x4950, {0x8a, 0xe7, 0x36, 0x25, 0x11, 0x1d, 0x58, 0xeb}};
constexpr LONG kLiveSettingPolite = 1;

}  // namespace

ComApartment EnterComApartment() {
  // S_FALSE (already in this apartment) counts too and is balanced by CoUninitialize as well.
  return ComApartment(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
}

UniqueAccPropServices CreateSystemAccPropServices() {
  UniqueAccPropServices services;
  if (FAILED(CoCreateInstance(CLSID_AccPropServices, nullptr, CLSCTX_INPROC_SERVER,
                              IID_IAccPropServices, reinterpret_cast<void**>(services.Put())))) {
    static_cast<void>(services.Release());  // a failed call hands out no reference
    return {};
  }
  return services;
}

void UnmarkLiveRegion::operator()(IAccPropServices* services) const noexcept {
  services->ClearHwndProps(Control, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF,
                           &kLiveSettingProperty, 1);
  services->Release();
}

PoliteLiveRegion MarkPoliteLiveRegion(UniqueAccPropServices services, HWND control) {
  if (!services) return {};
  VARIANT polite{};
  polite.vt = VT_I4;
  polite.lVal = kLiveSettingPolite;
  if (FAILED(services.Get()->SetHwndProp(control, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF,
                                         kLiveSettingProperty, polite))) {
    return {};
  }
  return PoliteLiveRegion(services.Release(), UnmarkLiveRegion{control});
}

}  // namespace quorbel
