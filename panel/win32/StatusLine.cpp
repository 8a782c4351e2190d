#include "panel/win32/StatusLine.h"

#include <utility>

#include "panel/win32/ChildControl.h"
#include "panel/win32/WideText.h"

namespace quorbel {

bool StatusLine::Create(HWND parent, HINSTANCE instance, int id) {
  window_ = parent;
  label_ =
      CreateChild(parent, L"STATIC", L"", SS_LEFT | SS_NOPREFIX | WS_CLIPSIBLINGS, id, instance);
  return label_ != nullptr;
}

void StatusLine::MarkLiveRegion(UniqueAccPropServices services) {
  liveRegion_ = MarkPoliteLiveRegion(std::move(services), label_);
}

void StatusLine::WindowEnds() {
  liveRegion_.Reset();
  window_ = nullptr;
}

void StatusLine::SetCaption(const std::string& caption) {
  std::wstring wide = WideFromUtf8(caption);
  ShowText(label_, wide);
  // Screen readers hear of the line only when the panel's own text changed.
  if (wide == caption_) return;
  caption_ = std::move(wide);
  if (announcementPending_ || window_ == nullptr) return;
  announcementPending_ = PostMessageW(window_, kAnnounceStatusMessage, 0, 0) != FALSE;
}

void StatusLine::OnAnnounce() {
  // Only the text the handler settled on counts (each poll writes the serial number, then puts a
  // pending status back), and only when it differs from the one announced last.
  announcementPending_ = false;
  if (caption_ == announced_) return;
  announced_ = caption_;
  // The system raised the label's name change when its text was set; the live-region event asks
  // screen readers to speak it although the focus is elsewhere.
  NotifyWinEvent(EVENT_OBJECT_LIVEREGIONCHANGED, label_, OBJID_CLIENT, CHILDID_SELF);
}

}  // namespace quorbel
