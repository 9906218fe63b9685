// Files only their user can open, and who that user is: the Windows side of the desktop's files.
#pragma once
#ifdef _WIN32

#include <filesystem>
#include <string>
#include <string_view>

namespace tovra::desktop {

// The security identifier of the user this process runs as ("S-1-5-21-…"); empty when the
// process token cannot be read.
std::wstring currentUserSid();

// The access list such files get, in the security descriptor language: protected (nothing is
// inherited from the folder, so not Administrators, SYSTEM, …), one entry of full access for the
// current user.
std::wstring ownerOnlyAccessList();

// Creates `file` holding `text`, with a protected access list (nothing inherited from the folder)
// that lets only the current user in. False, changing nothing, when the file exists already.
// Throws std::filesystem::filesystem_error on any other failure.
bool createOwnerOnlyFile(const std::filesystem::path& file, std::string_view text);

}  // namespace tovra::desktop

#endif
