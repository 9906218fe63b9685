// Who holds a TCP port that the print service could not bind, in words for the operator.
#pragma once
#ifdef _WIN32

#include <optional>
#include <string>

namespace tovra::desktop {

// "the Tovra service", "another Tovra (process 1234)", "python.exe (process 1234)", or "process
// 1234" when its name cannot be read; nothing when no process listens on `port` or the system
// does not say which.
std::optional<std::string> portHolder(int port);

}  // namespace tovra::desktop

#endif
