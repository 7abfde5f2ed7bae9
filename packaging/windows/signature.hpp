#pragma once
// The check a downloaded installer must pass before it runs.
#include <windows.h>

#include <string>

namespace pictavo::setup {

struct Verdict {
  bool trusted = false;
  std::string reason;  // why it was refused, in plain words
};

// Whether `file` (open for reading, with no one else allowed to write it; `path` is its name) carries
// a valid Authenticode signature, revocation checked along the chain, whose signer certificate names
// Microsoft Corporation and chains to one of Microsoft's own roots.
Verdict check_microsoft_signature(HANDLE file, const std::wstring& path);

}  // namespace pictavo::setup
