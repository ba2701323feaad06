// The vocabulary of the statistics: usage keys and error keys. Only keys that
// pass these rules are stored, and the reports check them again.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace vx::improve {

// The features that may follow "use.".
inline constexpr std::array<std::string_view, 28> kUsageCounterKeys = {
    "sync-scroll", "sync-wl",       "lines",      "cine",        "prior",        "together",     "dsa",
    "curve",       "aspects",       "bleed-summary", "recist",   "report",       "tags",         "hide",
    "calibrate",   "window-typed",  "preset",     "filter",      "maximize",     "side-button",  "export-picture",
    "export-mp4",  "export-copy",   "export-dicom", "export-stl", "send",        "window-new",   "window-second"};

// The error names kept in error keys; any other name is kept as "Error".
inline constexpr std::array<std::string_view, 9> kErrorNames = {
    "Error",        "Panic",          "TypeError",         "RangeError",        "SyntaxError",
    "NetworkError", "ReferenceError", "InvalidStateError", "QuotaExceededError"};

bool is_usage_key(std::string_view key);

// name "@" place, where the place is file ":" line ":" column of a program
// file (scripts ".js", ".rs", and this program's own ".cpp" and ".h"), or "other".
std::string error_key(std::string_view name, std::string_view place);

// True when the key is exactly what error_key makes of its own name and place.
bool is_canonical_error_key(std::string_view key);

}  // namespace vx::improve
