#pragma once
// The application's packaged pages: built into the program, each file one brotli stream.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "norva/core/bytes.hpp"

namespace norva {

enum class CspKind { Script, Style };

// A CSP hash source ("'sha256-…'") of one inline script or style.
struct CspHash {
  CspKind kind;
  std::string_view source;
};

struct AssetEntry {
  std::string_view key;  // "/" + the file's path under the packaged folder
  std::span<const std::uint8_t> brotli;
};

struct PageHashes {
  std::string_view key;
  std::span<const CspHash> hashes;
};

class Assets {
 public:
  Assets() = default;
  Assets(std::span<const AssetEntry> entries, std::span<const PageHashes> pages, std::span<const CspHash> global)
      : entries_(entries), pages_(pages), global_(global) {}

  // Decompresses the entry into a fresh buffer; nothing when the key is absent or the
  // stored stream does not decompress.
  [[nodiscard]] std::optional<Bytes> get(std::string_view key) const;
  [[nodiscard]] std::span<const CspHash> page_hashes(std::string_view key) const;
  [[nodiscard]] std::span<const CspHash> global_hashes() const { return global_; }
  [[nodiscard]] std::size_t size() const { return entries_.size(); }

  // A request path as a key: absolute, no empty or "." components, ".." kept, no trailing "/".
  static std::string normalize(std::string_view path);
  // The keys tried for a request path, in order.
  static std::vector<std::string> candidates(std::string_view path);

 private:
  std::span<const AssetEntry> entries_;
  std::span<const PageHashes> pages_;
  std::span<const CspHash> global_;
};

// Decodes one complete brotli stream; nothing when it is not one.
std::optional<Bytes> brotli_decode(std::span<const std::uint8_t> stream);

}  // namespace norva
