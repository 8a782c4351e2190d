#include "app/start/StartGuard.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace quorbel {
namespace {

// The guard and the desktop as a start finds them, and every call the guard makes, in order.
class FakeStartGuardSystem final : public StartGuardSystem {
 public:
  GuardOpening Opening = GuardOpening::Created;
  bool Ownable = false;                    // an existing guard whose panel has ended
  std::optional<WindowState> PanelWindow;  // the running panel's window in this session
  std::vector<std::string> Calls;

  std::string CallList() const {
    std::string list;
    for (const std::string& call : Calls) list += (list.empty() ? "" : " ") + call;
    return list;
  }

  GuardOpening OpenGuard(GuardHandle* guard) override {
    Calls.push_back("open");
    if (Opening == GuardOpening::Created || Opening == GuardOpening::Existing) *guard = &guard_;
    return Opening;
  }
  bool TryOwnGuard(GuardHandle guard) override {
    Calls.push_back(guard == &guard_ ? "own" : "own-of-a-stranger");
    return Ownable;
  }
  void CloseGuard(GuardHandle guard) noexcept override {
    Calls.push_back(guard == &guard_ ? "close" : "close-of-a-stranger");
  }
  WindowRef FindPanelWindow() override {
    Calls.push_back("find-window");
    return PanelWindow ? &window_ : nullptr;
  }
  WindowState StateOf(WindowRef window) override {
    Calls.push_back(window == &window_ ? "state" : "state-of-a-stranger");
    return *PanelWindow;
  }
  void Restore(WindowRef window) override {
    Calls.push_back(window == &window_ ? "restore" : "restore-of-a-stranger");
  }
  void BringToFront(WindowRef window) override {
    Calls.push_back(window == &window_ ? "to-front" : "stranger-to-front");
  }

 private:
  int guard_ = 0;
  int window_ = 0;
};

constexpr GuardOpening kFree = GuardOpening::Created;
constexpr GuardOpening kExists = GuardOpening::Existing;
constexpr GuardOpening kDenied = GuardOpening::AccessDenied;
constexpr GuardOpening kFailed = GuardOpening::Failed;
constexpr std::nullopt_t kNoWindow = std::nullopt;
constexpr WindowState kShown = WindowState::Shown;
constexpr WindowState kMinimized = WindowState::Minimized;
constexpr WindowState kHidden = WindowState::Hidden;

TEST(StartGuard, EachStartRunsThePanelOnlyWhenNoneRuns) {
  const struct {
    const char* name;
    GuardOpening opening;
    bool ownable;  // an existing guard: its panel has ended
    std::optional<WindowState> window;
    bool runs;
    int exitCode;       // of a start that does not run the panel
    const char* calls;  // until the start guard is gone
  } cases[] = {
      {"free: the first start", kFree, false, kNoWindow, true, 0, "open close"},
      {"free, a window of the class but no panel", kFree, false, kShown, true, 0, "open close"},
      {"held by this session's panel", kExists, false, kShown, false, 0,
       "open own close find-window state to-front"},
      {"held by this session's panel, minimised", kExists, false, kMinimized, false, 0,
       "open own close find-window state restore to-front"},
      {"held by this session's panel, still loading", kExists, false, kHidden, false, 0,
       "open own close find-window state"},
      {"held by this user's panel in another session", kExists, false, kNoWindow, false, 0,
       "open own close find-window"},
      {"its panel ended while this start opened it", kExists, true, kShown, true, 0,
       "open own close"},
      {"held by another user: access denied", kDenied, false, kNoWindow, false, 0,
       "open find-window"},
      {"another user's elevated panel on this desktop", kDenied, false, kMinimized, false, 0,
       "open find-window state restore to-front"},
      {"the name taken by another kind of object", kFailed, false, kNoWindow, false, 1,
       "open find-window"},
      {"failed, with a panel on this desktop", kFailed, false, kShown, false, 1,
       "open find-window state to-front"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeStartGuardSystem system;
    system.Opening = c.opening;
    system.Ownable = c.ownable;
    system.PanelWindow = c.window;
    {
      const StartGuard guard = StartGuard::Take(system);
      EXPECT_EQ(guard.Held(), c.runs);
      if (!c.runs) {
        EXPECT_EQ(guard.ExitCode(), c.exitCode);
      }
    }
    EXPECT_EQ(system.CallList(), c.calls);
  }
}

TEST(StartGuard, TheRunningPanelHoldsTheGuardUntilItsStartGuardGoes) {
  FakeStartGuardSystem system;
  {
    const StartGuard guard = StartGuard::Take(system);
    ASSERT_TRUE(guard.Held());
    EXPECT_EQ(system.CallList(), "open") << "nothing closes the guard while the panel runs";
  }
  EXPECT_EQ(system.CallList(), "open close");
}

}  // namespace
}  // namespace quorbel
