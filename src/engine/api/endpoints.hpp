// The print API: printer list, paper sizes, print by URL and print of a Base64 image.
#pragma once

#include <optional>
#include <string_view>

#include "engine/http/router.hpp"
#include "engine/printing/download_client.hpp"

namespace tovra::api {

// Registers the whole route table in its order: "/v1/printers", "/v1/printers/paper-sizes",
// "/v1/print/url", "/v1/print/raw", "/status". Prints by URL download with `downloads`.
void addServiceRoutes(http::Router& router, const printing::DownloadSettings& downloads);

// Registers "/status" alone: the table of a service that prints nothing (the default of
// ServiceSetup).
void addStatusRoute(http::Router& router);

// Query numbers: decimal text with optional sign, fraction and exponent, blanks around it
// ignored; nullopt when the text is no such number. One too large for a double reads as an
// infinity of its sign, one too small as the nearest double (down to a zero).
std::optional<double> parseDecimalReal(std::string_view text);
// Whole numbers with an optional sign, blanks around ignored; nullopt otherwise or when out of
// the 64-bit range.
std::optional<std::int64_t> parseWholeNumber(std::string_view text);

}  // namespace tovra::api
