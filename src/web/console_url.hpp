// The operator's commands for a running console: a one-time login URL, asked for with the secret
// of the console's file.
#pragma once

#include <optional>
#include <string>

namespace tovra::web {

// "http://127.0.0.1:PORT/#<login token>" from the running console; none (with the reason on
// standard error) when no console runs or it refuses.
std::optional<std::string> fetchConsoleUrl();

// Writes the URL on standard output; 0 on success, 1 otherwise.
int printConsoleUrl();

// Opens the URL in the system's browser; 0 on success, 1 otherwise.
int openConsole();

}  // namespace tovra::web
