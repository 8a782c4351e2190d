// lblSerNum, the status line: the serial number or what went wrong, and its undrawn tag. Screen
// readers speak each new line wherever the focus is: the label is a polite live region, and a new
// text is announced once the handler that set it is done (a handler may set it more than once).
#pragma once

#include <windows.h>

#include <string>

#include "panel/win32/LiveRegion.h"

namespace quorbel {

// Posted to the window after the status line changed.
inline constexpr UINT kAnnounceStatusMessage = WM_APP + 1;

class StatusLine {
 public:
  StatusLine() = default;
  StatusLine(const StatusLine&) = delete;
  StatusLine& operator=(const StatusLine&) = delete;

  bool Create(HWND parent, HINSTANCE instance, int id);
  HWND Handle() const { return label_; }
  // Marked through the services, when there are any and they take the mark.
  void MarkLiveRegion(UniqueAccPropServices services);
  // At WM_DESTROY: the mark comes off while the label is still there, and nothing is announced
  // any more.
  void WindowEnds();

  void SetCaption(const std::string& caption);
  // kAnnounceStatusMessage.
  void OnAnnounce();

  const std::string& Tag() const { return tag_; }
  void SetTag(const std::string& tag) { tag_ = tag; }

 private:
  HWND window_ = nullptr;
  HWND label_ = nullptr;
  PoliteLiveRegion liveRegion_;
  std::string tag_;
  std::wstring caption_;    // as the panel last set it
  std::wstring announced_;  // as screen readers last heard of it
  bool announcementPending_ = false;
};

}  // namespace quorbel
