// One owner for every kind of handle: the kind's close call runs when the owner lets go, so no
// raw handle outlives its scope. Each kind is one line:
//   using UniqueFont = UniqueHandle<HFONT, Win32Close>;
#pragma once

#include <utility>

namespace quorbel {

template <typename Handle>
constexpr bool IsSet(Handle handle) {
  return handle != Handle{};
}

// Close: a function object called with the handle, `void operator()(Handle) const noexcept`; it
// may carry state (the system a handle was opened through), which the owner keeps. An owner of
// nothing holds Handle{}; IsValid says which handles name something to close.
template <typename Handle, typename Close, bool (*IsValid)(Handle) = &IsSet<Handle>>
class UniqueHandle {
 public:
  UniqueHandle() = default;
  explicit UniqueHandle(Handle handle, Close close = Close{}) noexcept
      : handle_(handle), close_(std::move(close)) {}
  explicit UniqueHandle(Close close) noexcept : close_(std::move(close)) {}
  ~UniqueHandle() { Reset(); }

  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  UniqueHandle(UniqueHandle&& other) noexcept
      : handle_(other.Release()), close_(std::move(other.close_)) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) {
      Reset(other.Release());
      close_ = std::move(other.close_);
    }
    return *this;
  }

  // Closes what is held, then holds handle.
  void Reset(Handle handle = Handle{}) noexcept {
    const Handle old = std::exchange(handle_, handle);
    if (IsValid(old)) close_(old);
  }
  // Hands the handle over without closing it; the owner then holds nothing.
  [[nodiscard]] Handle Release() noexcept { return std::exchange(handle_, Handle{}); }
  // For a call that returns a handle through a pointer: what was held is closed first.
  Handle* Put() noexcept {
    Reset();
    return &handle_;
  }

  Handle Get() const noexcept { return handle_; }
  explicit operator bool() const noexcept { return IsValid(handle_); }

 private:
  Handle handle_{};
  Close close_{};
};

}  // namespace quorbel
