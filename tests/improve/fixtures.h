// The improve.json fixtures of the reader table.
#pragma once

#include <array>
#include <filesystem>

namespace vx::improve::testing {

// Names the improve.json fixture files in two groups, those the reader accepts and those it
// rejects, and turns such a name into a path below the folder that IMPROVE_FIXTURES gives.
inline std::filesystem::path fixture(const char* name) { return std::filesystem::path(IMPROVE_FIXTURES) / name; }

inline constexpr std::array kReadableFixtures = {"full.json",   "empty-object.json", "unknown-members.json",
                                                  "largest-values.json", "white-space.json",  "nulls.json"};

// The load tests write these one by one into a data folder and expect a hold with the bytes
// untouched, so a name added here must be a file the reader rejects.
inline constexpr std::array kUnreadableFixtures = {
    "not-json.json",         "empty.json",            "only-spaces.json",         "truncated.json",
    "duplicate-member.json", "duplicate-count.json",  "duplicate-month.json",     "negative-count.json",
    "minus-zero-count.json", "fraction-count.json",   "whole-fraction-count.json", "exponent-count.json",
    "too-large-count.json",  "too-large-at.json",     "string-count.json",        "told-missing-at.json",
    "answer-missing-on.json", "told-as-text.json",    "running-as-text.json",     "last-day-null.json",
    "forget-with-number.json", "top-level-array.json", "trailing-text.json",      "comment.json",
    "invalid-utf8.json",     "lone-surrogate.json",   "bom.json"};

}  // namespace vx::improve::testing
