// The desktop integration on Windows, under Wine: settings from the registry and from the user's
// file with its access list, the Run value of start at login, and tovra.exe's desktop mode driven
// through the messages its notification-area icon receives.
#include <windows.h>
// windows.h first
#include <aclapi.h>
#include <gtest/gtest.h>
#include <sddl.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "desktop/autostart.hpp"
#include "desktop/owner_only_windows.hpp"
#include "desktop/port_holder_windows.hpp"
#include "desktop/settings_file.hpp"
#include "desktop/tray_icon_windows.hpp"
#include "desktop/tray_menu.hpp"
#include "engine/settings/registry_settings.hpp"
#include "support/raw_http.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

std::wstring thisExecutable() {
  std::wstring path(32768, L'\0');
  path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
  return path;
}

bool runsUnderWine() {
  return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

std::optional<std::wstring> registryString(HKEY root, const wchar_t* key, const wchar_t* name) {
  wchar_t value[1024];
  DWORD size = sizeof(value);
  if (RegGetValueW(root, key, name, RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS)
    return std::nullopt;
  return std::wstring(value);
}

void setString(HKEY key, const wchar_t* name, DWORD type, const std::wstring& value) {
  RegSetValueExW(key, name, 0, type, reinterpret_cast<const BYTE*>(value.c_str()),
                 static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

TEST(RegistrySettings, StringValuesFillWhatTheEnvironmentLacks) {
  const std::wstring subkey = L"Software\\Tovra-test-" + std::to_wstring(GetCurrentProcessId());
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, subkey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  setString(key, L"TOVRA_TEST_REG_PLAIN", REG_SZ, L"base64:q83vEjRWeJA=");
  setString(key, L"TOVRA_TEST_REG_EXPAND", REG_EXPAND_SZ, L"%TOVRA_TEST_REG_ROOT%\\jobs");
  setString(key, L"TOVRA_TEST_REG_SET", REG_SZ, L"registry");
  const DWORD number = 7;
  RegSetValueExW(key, L"TOVRA_TEST_REG_NUMBER", 0, REG_DWORD,
                 reinterpret_cast<const BYTE*>(&number), sizeof(number));
  RegCloseKey(key);
  _putenv_s("TOVRA_TEST_REG_ROOT", "C:\\state");
  _putenv_s("TOVRA_TEST_REG_SET", "environment");

  const auto warnings = tovra::settings::loadRegistrySettings(HKEY_CURRENT_USER, subkey);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("TOVRA_TEST_REG_NUMBER is not a string setting"), std::string::npos)
      << warnings[0];
  EXPECT_STREQ(std::getenv("TOVRA_TEST_REG_PLAIN"), "base64:q83vEjRWeJA=");
  EXPECT_STREQ(std::getenv("TOVRA_TEST_REG_EXPAND"), "C:\\state\\jobs");
  EXPECT_STREQ(std::getenv("TOVRA_TEST_REG_SET"), "environment");
  EXPECT_EQ(std::getenv("TOVRA_TEST_REG_NUMBER"), nullptr);

  // No key, no settings and no warning.
  RegDeleteTreeW(HKEY_CURRENT_USER, subkey.c_str());
  EXPECT_TRUE(tovra::settings::loadRegistrySettings(HKEY_CURRENT_USER, subkey).empty());
}

// The settings file is created once, with comments only, and an access list of the user alone
// that nothing of its folder's list is inherited into.
TEST(SettingsFileWindows, IsCreatedOnceForItsOwnerOnly) {
  const fs::path folder =
      fs::temp_directory_path() / ("tovra-env-" + std::to_string(GetCurrentProcessId()));
  const fs::path file = folder / "Tovra" / "env";
  fs::remove_all(folder);
  ASSERT_EQ(tovra::desktop::createSettingsFile(file), std::nullopt);
  ASSERT_TRUE(fs::exists(file));
  EXPECT_TRUE(tovra::desktop::parseSettings([&] {
                std::ifstream in(file);
                return std::string(std::istreambuf_iterator<char>(in), {});
              }())
                  .entries.empty());

  // A second start leaves the user's file alone.
  std::ofstream(file, std::ios::binary | std::ios::trunc) << "A=1\n";
  ASSERT_EQ(tovra::desktop::createSettingsFile(file), std::nullopt);
  EXPECT_EQ(fs::file_size(file), 4u);

  // Wine keeps no access lists on files: there the list the file is given is read back from
  // the descriptor it is created with; on Windows from the file itself.
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (runsUnderWine()) {
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(
        tovra::desktop::ownerOnlyAccessList().c_str(), SDDL_REVISION_1, &descriptor, nullptr));
  } else {
    ASSERT_EQ(GetNamedSecurityInfoW(file.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                    nullptr, nullptr, nullptr, nullptr, &descriptor),
              ERROR_SUCCESS);
  }
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  GetSecurityDescriptorControl(descriptor, &control, &revision);
  EXPECT_TRUE(control & SE_DACL_PROTECTED);
  BOOL present = FALSE, defaulted = FALSE;
  PACL dacl = nullptr;
  GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted);
  ASSERT_NE(dacl, nullptr);
  ASSERT_EQ(dacl->AceCount, 1u);
  void* ace = nullptr;
  ASSERT_TRUE(GetAce(dacl, 0, &ace));
  auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
  EXPECT_EQ(allowed->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
  EXPECT_EQ(allowed->Mask & FILE_ALL_ACCESS, static_cast<DWORD>(FILE_ALL_ACCESS));
  wchar_t* sid = nullptr;
  ASSERT_TRUE(ConvertSidToStringSidW(&allowed->SidStart, &sid));
  EXPECT_EQ(std::wstring(sid), tovra::desktop::currentUserSid());
  EXPECT_EQ(std::wstring(sid).rfind(L"S-1-5-", 0), 0u);
  LocalFree(sid);
  LocalFree(descriptor);
  fs::remove_all(folder);
}

TEST(AutostartWindows, WritesAndRemovesTheRunValue) {
  using tovra::desktop::kRunKey;
  using tovra::desktop::kRunValue;
  const auto before = registryString(HKEY_CURRENT_USER, kRunKey, kRunValue);

  auto change = tovra::desktop::setAutostart(true);
  EXPECT_TRUE(change.done) << change.message;
  EXPECT_EQ(registryString(HKEY_CURRENT_USER, kRunKey, kRunValue),
            L"\"" + thisExecutable() + L"\" --background");
  EXPECT_TRUE(tovra::desktop::autostartIsOn());

  change = tovra::desktop::setAutostart(false);
  EXPECT_TRUE(change.done) << change.message;
  EXPECT_EQ(registryString(HKEY_CURRENT_USER, kRunKey, kRunValue), std::nullopt);
  EXPECT_FALSE(tovra::desktop::autostartIsOn());
  change = tovra::desktop::setAutostart(false);
  EXPECT_TRUE(change.done);
  EXPECT_NE(change.message.find("there was no value"), std::string::npos) << change.message;

  if (before)
    RegSetKeyValueW(HKEY_CURRENT_USER, kRunKey, kRunValue, REG_SZ, before->c_str(),
                    static_cast<DWORD>((before->size() + 1) * sizeof(wchar_t)));
}

// tovra.exe beside this test program, started with its standard output on a pipe.
class Agent {
 public:
  explicit Agent(const std::wstring& arguments) {
    SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
    HANDLE write = nullptr;
    CreatePipe(&read_, &write, &inherit, 0);
    SetHandleInformation(read_, HANDLE_FLAG_INHERIT, 0);
    const std::wstring exe = (fs::path(thisExecutable()).parent_path() / "tovra.exe").wstring();
    std::wstring command = L"\"" + exe + L"\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = write;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    started_ = CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                              nullptr, &startup, &process_) != 0;
    CloseHandle(write);
  }
  ~Agent() {
    if (started_) {
      if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT)
        TerminateProcess(process_.hProcess, 99);
      CloseHandle(process_.hProcess);
      CloseHandle(process_.hThread);
    }
    CloseHandle(read_);
  }

  bool started() const { return started_; }

  // Standard output up to and including the first line that holds `marker`.
  std::string readUntil(const std::string& marker, std::chrono::seconds timeout = 60s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      if (const auto at = output_.find(marker); at != std::string::npos) {
        const auto end = output_.find('\n', at);
        if (end != std::string::npos) return output_.substr(0, end + 1);
      }
      DWORD available = 0;
      if (!PeekNamedPipe(read_, nullptr, 0, nullptr, &available, nullptr)) break;
      if (available == 0) {
        std::this_thread::sleep_for(50ms);
        continue;
      }
      std::string chunk(available, '\0');
      DWORD got = 0;
      if (!ReadFile(read_, chunk.data(), available, &got, nullptr)) break;
      output_.append(chunk.data(), got);
    }
    return output_;
  }

  // The exit code, or nothing while it still runs after `timeout`.
  std::optional<DWORD> exitCode(std::chrono::milliseconds timeout) {
    if (WaitForSingleObject(process_.hProcess, static_cast<DWORD>(timeout.count())) !=
        WAIT_OBJECT_0)
      return std::nullopt;
    DWORD code = 0;
    GetExitCodeProcess(process_.hProcess, &code);
    return code;
  }

 private:
  HANDLE read_ = nullptr;
  PROCESS_INFORMATION process_{};
  bool started_ = false;
  std::string output_;
};

HWND findTrayWindow() {
  for (int i = 0; i < 200; ++i) {
    if (HWND window = FindWindowW(tovra::desktop::kTrayWindowClass, nullptr)) return window;
    std::this_thread::sleep_for(50ms);
  }
  return nullptr;
}

// The desktop mode serves, keeps a second instance out, turns start at login on at its first
// start, and its menu's "Quit" ends it with exit code 0.
TEST(DesktopMode, ServesAndQuitsFromTheMenu) {
  using tovra::desktop::kRunKey;
  using tovra::desktop::kRunValue;
  RegDeleteKeyValueW(HKEY_CURRENT_USER, kRunKey, kRunValue);
  RegDeleteKeyValueW(HKEY_CURRENT_USER, L"Software\\Tovra", L"StartAtLoginOffered");
  // The web console runs beside the icon; on a port of the system's choosing here.
  _putenv_s("TOVRA_CONSOLE_PORT", "0");

  Agent agent(L"--port 0");
  ASSERT_TRUE(agent.started());
  const std::string output = agent.readUntil("running on port");
  const auto at = output.find("Tovra SaaS Engine running on port ");
  ASSERT_NE(at, std::string::npos) << output;
  const auto port = static_cast<unsigned short>(std::stoi(output.substr(at + 34)));
  const std::string withConsole = agent.readUntil("Operator console on ");
  EXPECT_NE(withConsole.find("Operator console on http://127.0.0.1:"), std::string::npos)
      << withConsole;

  const auto answers =
      tovra::testing::exchange(port, tovra::testing::requestText("GET", "/status"));
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].result_int(), 401);  // no key: the gate answers, the service runs

  const auto command = registryString(HKEY_CURRENT_USER, kRunKey, kRunValue);
  ASSERT_TRUE(command);
  EXPECT_NE(command->find(L"tovra.exe\" --background"), std::wstring::npos);

  // A start at login while it runs ends quietly.
  Agent second(L"--background");
  ASSERT_TRUE(second.started());
  EXPECT_EQ(second.exitCode(30s), 0u);

  HWND window = findTrayWindow();
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(PostMessageW(window, WM_COMMAND, tovra::desktop::kQuit, 0));
  EXPECT_EQ(agent.exitCode(30s), 0u);

  RegDeleteKeyValueW(HKEY_CURRENT_USER, kRunKey, kRunValue);
}

// A port held by another program is no reason to end: the agent says so and stays, to be
// restarted from its menu.
TEST(DesktopMode, StaysWhenItsPortIsTaken) {
  _putenv_s("TOVRA_CONSOLE_PORT", "0");
  boost::asio::io_context io;
  boost::asio::ip::tcp::acceptor holder(io, {boost::asio::ip::address_v4::any(), 0});
  const auto port = holder.local_endpoint().port();

  Agent agent(L"--background --port " + std::to_wstring(port));
  ASSERT_TRUE(agent.started());
  const std::string output = agent.readUntil("already in use");
  EXPECT_NE(output.find("Error: Port " + std::to_string(port) + " is already in use"),
            std::string::npos)
      << output;
  EXPECT_EQ(agent.exitCode(1s), std::nullopt);
  // What the tooltip and menu name as the port's holder: this test program. Wine's table of
  // listeners names no processes (owner 0), and then no holder is named.
  EXPECT_EQ(tovra::desktop::portHolder(port),
            runsUnderWine()
                ? std::nullopt
                : std::optional<std::string>("tovra_windows_tests.exe (process " +
                                             std::to_string(GetCurrentProcessId()) + ")"));

  HWND window = findTrayWindow();
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(PostMessageW(window, WM_COMMAND, tovra::desktop::kQuit, 0));
  EXPECT_EQ(agent.exitCode(30s), 0u);
}

}  // namespace
