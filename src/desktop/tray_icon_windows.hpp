// The notification-area icon of the desktop mode: a hidden window that owns the icon, receives its
// clicks and draws the menu of a TrayMenu. It lives on the thread that runs its message loop; the
// agent's state reaches it from any thread through show().
#pragma once
#ifdef _WIN32

#include <windows.h>

#include <functional>
#include <mutex>
#include <optional>

#include "desktop/tray_menu.hpp"

namespace tovra::desktop {

// The hidden window's class: tests find the window by it and send it the icon's messages.
inline constexpr const wchar_t* kTrayWindowClass = L"TovraTrayWindow";
// The message the icon sends its window (lParam: the mouse message, as with NOTIFYICON_VERSION).
inline constexpr UINT kTrayCallback = WM_APP + 1;

class TrayIcon {
 public:
  // `choose` gets the id of every item the user picks (TrayCommand, or a printer's) with the
  // state whose menu showed it; `menuOpening` runs before the menu opens.
  struct Handlers {
    std::function<void(int id, const TrayState& shown)> choose;
    std::function<void()> menuOpening;
    // The session ends (log off, shut down): returns once the agent has stopped.
    std::function<void()> sessionEnding;
  };

  TrayIcon(Handlers handlers, const TrayState& initial);
  ~TrayIcon();
  TrayIcon(const TrayIcon&) = delete;
  TrayIcon& operator=(const TrayIcon&) = delete;

  // Shows `state` from now on (tooltip at once, the menu when it next opens). Any thread.
  void show(const TrayState& state);

  // Removes the icon and ends run(). Any thread.
  void close();

  // Runs the message loop until close(); returns its exit code (0).
  int run();

 private:
  static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
  void addIcon();
  void updateIcon();
  void openMenu();

  Handlers handlers_;
  HWND window_ = nullptr;
  HICON icon_ = nullptr;
  UINT taskbarCreated_ = 0;

  std::mutex mutex_;
  std::optional<TrayState> pending_;  // guarded by mutex_
  TrayState shown_;                   // the window's thread only
};

}  // namespace tovra::desktop

#endif
