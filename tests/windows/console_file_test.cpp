// The web console's Windows parts: the console file's access list as Windows reads it back, its
// replacement and removal, and the command line that starts the browser.
#include <windows.h>
// After windows.h:
#include <aclapi.h>
#include <gtest/gtest.h>
#include <sddl.h>
#include <shellapi.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "web/browser.hpp"
#include "web/console_file.hpp"

namespace tovra::testing {
namespace {

std::string narrowText(const wchar_t* text) {
  std::string out;
  for (; text && *text; ++text)
    out += static_cast<char>(*text);
  return out;
}

std::string currentUserSid() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
  char buffer[256];
  DWORD size = sizeof(buffer);
  const bool read = GetTokenInformation(token, TokenUser, buffer, size, &size);
  CloseHandle(token);
  wchar_t* text = nullptr;
  if (!read || !ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &text))
    return {};
  std::string sid = narrowText(text);
  LocalFree(text);
  return sid;
}

// The access list of `path` in SDDL, as Windows reports it; an error text when it cannot.
std::string accessList(const std::filesystem::path& path) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const DWORD error = GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                            nullptr, nullptr, nullptr, nullptr, &descriptor);
  if (error != ERROR_SUCCESS) return "GetNamedSecurityInfoW failed: " + std::to_string(error);
  wchar_t* text = nullptr;
  const bool converted = ConvertSecurityDescriptorToStringSecurityDescriptorW(
      descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text, nullptr);
  LocalFree(descriptor);
  if (!converted) return "no SDDL: " + std::to_string(GetLastError());
  std::string sddl = narrowText(text);
  LocalFree(text);
  return sddl;
}

bool underWine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

// Protected (nothing inherited), one entry: full control for this user. Wine keeps no access
// lists: it turns the one it is given into the file's mode and reports a list made from the mode
// (SYSTEM and the owner, inherited by what a folder holds; another entry for any group or other
// bit), so there the user's alone reads as that.
std::string ownerOnly(bool folder = false) {
  const std::string user = currentUserSid();
  if (!underWine()) return "D:P(A;;FA;;;" + user + ")";
  const std::string flags = folder ? "OICI" : "";
  return "D:(A;" + flags + ";FA;;;SY)(A;" + flags + ";FA;;;" + user + ")";
}

std::string contents(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class ConsoleFileOnWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = std::filesystem::temp_directory_path() /
            ("tovra-console-" + std::to_string(GetCurrentProcessId()));
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_);
  }
  void TearDown() override { std::filesystem::remove_all(root_); }
  std::filesystem::path root_;
};

TEST_F(ConsoleFileOnWindows, IsTheUsersAloneAndReplacedWhole) {
  ASSERT_FALSE(currentUserSid().empty());
  const auto folder = root_ / "Tovra";
  const auto path = folder / "console";
  web::writeConsoleFile(path, {4546, "first"});
  EXPECT_EQ(accessList(path), ownerOnly());
  EXPECT_EQ(accessList(folder), ownerOnly(true)) << "a folder made here";
  EXPECT_EQ(contents(path), "port=4546\nsecret=first\n");

  // A second console's file takes the place of the first, with the same rights and no
  // temporary file left beside it.
  web::writeConsoleFile(path, {4600, "second"});
  EXPECT_EQ(contents(path), "port=4600\nsecret=second\n");
  EXPECT_EQ(accessList(path), ownerOnly());
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);

  // Only the console whose secret the file holds removes it.
  web::removeConsoleFile(path, "first");
  EXPECT_TRUE(std::filesystem::exists(path));
  web::removeConsoleFile(path, "second");
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(ConsoleFileOnWindows, AWriteThatFailsLeavesNothing) {
  // A folder stands where the file would go: the file cannot take the name.
  const auto path = root_ / "console";
  std::filesystem::create_directories(path / "inside");
  EXPECT_THROW(web::writeConsoleFile(path, {4546, "secret"}), std::runtime_error);
  EXPECT_FALSE(std::filesystem::exists(root_ / "console.new"));
}

TEST(ConsoleFilePath, IsInTheUsersLocalApplicationData) {
  const char* local = std::getenv("LOCALAPPDATA");
  ASSERT_TRUE(local && *local);
  EXPECT_EQ(web::consoleFilePath(), std::filesystem::path(local) / "Tovra" / "console");
}

// The running agent's file (TOVRA_WINE_CONSOLE_AGENT=1 while one runs with its web console; the
// Wine test of the agent sets it).
TEST(ConsoleFileOfTheAgent, IsTheUsersAlone) {
  if (!std::getenv("TOVRA_WINE_CONSOLE_AGENT")) GTEST_SKIP() << "no agent runs";
  const auto path = web::consoleFilePath();
  ASSERT_TRUE(path);
  ASSERT_TRUE(web::readConsoleFile(*path)) << contents(*path);
  EXPECT_EQ(accessList(*path), ownerOnly());
}

// Each argument as CommandLineToArgvW reads it back from the quoted form.
TEST(BrowserCommandLine, EveryArgumentReadsBackWhole) {
  struct Case {
    std::wstring argument;
    std::wstring quoted;
  };
  const Case cases[] = {
      {L"--app=http://127.0.0.1:4546/#abc", L"--app=http://127.0.0.1:4546/#abc"},
      {L"C:\\Program Files (x86)\\Microsoft\\Edge\\Application\\msedge.exe",
       L"\"C:\\Program Files (x86)\\Microsoft\\Edge\\Application\\msedge.exe\""},
      {L"", L"\"\""},
      {L"a \"b\"", L"\"a \\\"b\\\"\""},
      {L"ends with\\", L"\"ends with\\\\\""},
      {L"a\\\\\"b c", L"\"a\\\\\\\\\\\"b c\""},
      {L"plain\\path\\", L"plain\\path\\"},
      {L"tab\there", L"\"tab\there\""},
  };
  for (const auto& [argument, quoted] : cases) {
    const std::wstring line = web::commandLineArgument(argument);
    EXPECT_EQ(line, quoted) << narrowText(argument.c_str());
    const std::wstring full = L"x.exe " + line + L" next";
    int count = 0;
    wchar_t** parts = CommandLineToArgvW(full.c_str(), &count);
    ASSERT_TRUE(parts);
    ASSERT_EQ(count, 3) << narrowText(full.c_str());
    EXPECT_EQ(std::wstring(parts[1]), argument) << narrowText(full.c_str());
    EXPECT_EQ(std::wstring(parts[2]), L"next");
    LocalFree(parts);
  }
}

}  // namespace
}  // namespace tovra::testing
