#pragma once
// One HTTPS download into an open file.
#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>

namespace pictavo::setup {

// Downloads `url` into `file` (open for writing): HTTPS only, redirects followed only to HTTPS
// addresses, an answer of 200, at most `limit` bytes. Nothing on success, else why it failed in
// plain words.
std::optional<std::string> download(const std::wstring& url, HANDLE file, std::uint64_t limit);

}  // namespace pictavo::setup
