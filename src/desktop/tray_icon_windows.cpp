#ifdef _WIN32

#include "desktop/tray_icon_windows.hpp"

#include <shellapi.h>

#include <string>
#include <string_view>

#include "engine/windows_text.hpp"

namespace tovra::desktop {

namespace {

// Posted by show(): a new state waits in pending_.
constexpr UINT kRefresh = WM_APP + 2;
constexpr UINT kIconId = 1;
// The icon resource that windres embeds in tovra.exe.
constexpr WORD kIconResource = 1;

// A tooltip holds 127 characters; a longer one ends in an ellipsis.
void copyTooltip(const std::string& text, wchar_t (&tip)[128]) {
  std::wstring value = wide(text);
  if (value.size() > 127) value = value.substr(0, 126) + L"\u2026";
  value.copy(tip, value.size());
  tip[value.size()] = L'\0';
}

// Menu texts go through AppendMenuW, where '&' marks a mnemonic: a printer's '&' is doubled.
std::wstring menuText(const std::string& text) {
  std::wstring out;
  for (const wchar_t c : wide(text)) {
    if (c == L'&') out += L'&';
    out += c;
  }
  return out;
}

HMENU buildMenu(const std::vector<TrayItem>& items) {
  HMENU menu = CreatePopupMenu();
  for (const TrayItem& item : items) {
    switch (item.kind) {
      case TrayItem::Kind::Separator:
        AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        break;
      case TrayItem::Kind::Submenu:
        AppendMenuW(menu, MF_POPUP | MF_STRING,
                    reinterpret_cast<UINT_PTR>(buildMenu(item.children)),
                    menuText(item.text).c_str());
        break;
      case TrayItem::Kind::Command:
        AppendMenuW(menu,
                    MF_STRING | (item.enabled ? MF_ENABLED : MF_GRAYED) |
                        (item.checked ? MF_CHECKED : MF_UNCHECKED),
                    static_cast<UINT_PTR>(item.id), menuText(item.text).c_str());
        if (item.isDefault) SetMenuDefaultItem(menu, static_cast<UINT>(item.id), FALSE);
        break;
    }
  }
  return menu;
}

}  // namespace

TrayIcon::TrayIcon(Handlers handlers, const TrayState& initial)
    : handlers_(std::move(handlers)), shown_(initial) {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.lpfnWndProc = &TrayIcon::windowProc;
  windowClass.hInstance = instance;
  windowClass.lpszClassName = kTrayWindowClass;
  RegisterClassExW(&windowClass);

  icon_ = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(kIconResource), IMAGE_ICON,
                                        GetSystemMetrics(SM_CXSMICON),
                                        GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
  // IDI_APPLICATION, whose macro is the narrow form without UNICODE.
  if (!icon_) icon_ = LoadIconW(nullptr, MAKEINTRESOURCEW(32512));

  // A hidden top-level window rather than a message-only one: only top-level windows hear
  // "TaskbarCreated", after which a restarted Explorer needs the icon added again.
  taskbarCreated_ = RegisterWindowMessageW(L"TaskbarCreated");
  window_ = CreateWindowExW(0, kTrayWindowClass, L"Tovra", WS_OVERLAPPED, 0, 0, 0, 0, nullptr,
                            nullptr, instance, this);
  addIcon();
}

TrayIcon::~TrayIcon() {
  if (IsWindow(window_)) DestroyWindow(window_);
}

void TrayIcon::show(const TrayState& state) {
  {
    std::lock_guard lock(mutex_);
    pending_ = state;
  }
  PostMessageW(window_, kRefresh, 0, 0);
}

void TrayIcon::close() {
  PostMessageW(window_, WM_CLOSE, 0, 0);
}

int TrayIcon::run() {
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return 0;
}

void TrayIcon::addIcon() {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof(data);
  data.hWnd = window_;
  data.uID = kIconId;
  data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  data.uCallbackMessage = kTrayCallback;
  data.hIcon = icon_;
  copyTooltip(trayMenu(shown_).tooltip, data.szTip);
  Shell_NotifyIconW(NIM_ADD, &data);
}

void TrayIcon::updateIcon() {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof(data);
  data.hWnd = window_;
  data.uID = kIconId;
  data.uFlags = NIF_TIP;
  copyTooltip(trayMenu(shown_).tooltip, data.szTip);
  Shell_NotifyIconW(NIM_MODIFY, &data);
}

void TrayIcon::openMenu() {
  if (handlers_.menuOpening) handlers_.menuOpening();
  // The state the menu shows is the one its choice is read against, even if a newer one
  // arrives while it is open.
  const TrayState state = shown_;
  HMENU menu = buildMenu(trayMenu(state).items);
  POINT cursor{};
  GetCursorPos(&cursor);
  // Without the foreground the menu would not close when the user clicks elsewhere.
  SetForegroundWindow(window_);
  const int id = static_cast<int>(TrackPopupMenuEx(
      menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON, cursor.x, cursor.y, window_, nullptr));
  PostMessageW(window_, WM_NULL, 0, 0);
  DestroyMenu(menu);
  if (id != kNoCommand && handlers_.choose) handlers_.choose(id, state);
}

LRESULT CALLBACK TrayIcon::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* self = static_cast<TrayIcon*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    self->window_ = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<TrayIcon*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!self) return DefWindowProcW(window, message, wParam, lParam);
  return self->handle(message, wParam, lParam);
}

LRESULT TrayIcon::handle(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == taskbarCreated_ && taskbarCreated_ != 0) {
    addIcon();
    return 0;
  }
  switch (message) {
    case kTrayCallback:
      switch (static_cast<UINT>(lParam)) {
        case WM_LBUTTONUP:
          if (handlers_.choose) handlers_.choose(kOpenConsole, shown_);
          return 0;
        case WM_RBUTTONUP:
        case WM_CONTEXTMENU:
          openMenu();
          return 0;
      }
      return 0;
    case kRefresh: {
      std::optional<TrayState> state;
      {
        std::lock_guard lock(mutex_);
        state.swap(pending_);
      }
      if (state) {
        shown_ = std::move(*state);
        updateIcon();
      }
      return 0;
    }
    // A menu item chosen elsewhere than from openMenu (a test, an accessibility tool).
    case WM_COMMAND:
      if (handlers_.choose && LOWORD(wParam) != kNoCommand)
        handlers_.choose(LOWORD(wParam), shown_);
      return 0;
    case WM_QUERYENDSESSION:
      return TRUE;
    case WM_ENDSESSION:
      if (wParam && handlers_.sessionEnding) handlers_.sessionEnding();
      return 0;
    case WM_CLOSE:
      DestroyWindow(window_);
      return 0;
    case WM_DESTROY: {
      NOTIFYICONDATAW data{};
      data.cbSize = sizeof(data);
      data.hWnd = window_;
      data.uID = kIconId;
      Shell_NotifyIconW(NIM_DELETE, &data);
      // window_ stays as it is: other threads may still post to it, which then fails harmlessly.
      SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
      PostQuitMessage(0);
      return 0;
    }
  }
  return DefWindowProcW(window_, message, wParam, lParam);
}

}  // namespace tovra::desktop

#endif
