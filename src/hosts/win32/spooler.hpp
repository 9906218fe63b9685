// The Windows print spooler as the Win32 host uses it: printer names in UTF-16, failures with the
// system's own message, printer handles and the printer's paper. Blocking: used only on the
// host's own threads.
#pragma once

#include <windows.h>
#include <winspool.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/windows_text.hpp"
#include "hosts/win32/paper.hpp"

namespace tovra::hosts::win32 {

// Throws a host error `code` with the system's message for `error` (GetLastError() by default)
// and the number itself as detail "windowsError".
[[noreturn]] void throwSpoolerError(std::string_view code, DWORD error = GetLastError());

// An open printer of the spooler.
class Printer {
 public:
  // Opens the printer `name`; a host error "not-found" when the spooler has no such printer.
  explicit Printer(const std::wstring& name);
  ~Printer();
  Printer(const Printer&) = delete;
  Printer& operator=(const Printer&) = delete;

  HANDLE handle() const { return handle_; }
  const std::wstring& name() const { return name_; }

  // The user's default settings of the printer (DocumentPropertiesW), as a buffer that holds a
  // DEVMODEW and the driver's private part after it.
  std::vector<BYTE> defaultMode() const;

  // `mode` made valid for the driver: the fields it cannot take are dropped or corrected.
  void validate(std::vector<BYTE>& mode) const;

 private:
  HANDLE handle_ = nullptr;
  std::wstring name_;
};

// PRINTER_INFO_2 of every local printer and connection (EnumPrintersW).
struct PrinterEntry {
  std::wstring name;
  std::optional<std::wstring> location;
  std::optional<std::wstring> comment;
  std::optional<std::wstring> driver;
  std::optional<std::wstring> port;
  DWORD status = 0;
  // The printer's default DEVMODE, when the spooler keeps one.
  std::optional<std::vector<BYTE>> mode;
};
std::vector<PrinterEntry> enumeratePrinters();

// The user's default printer, if any.
std::optional<std::wstring> defaultPrinter();

// The paper sizes that the driver of `printer` lists (DeviceCapabilitiesW: DC_PAPERS,
// DC_PAPERNAMES, DC_PAPERSIZE), in the driver's order.
std::vector<Paper> paperSizes(const std::wstring& printer, const std::optional<std::wstring>& port);

// The size of the paper that `mode` chooses: its own width and length when it sets them, else
// the listed paper of its paper id.
std::optional<Paper> paperOfMode(const DEVMODEW& mode, const std::vector<Paper>& papers);

}  // namespace tovra::hosts::win32
