#include "norva/core/assets.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <memory>

namespace norva {

std::optional<Bytes> brotli_decode(std::span<const std::uint8_t> stream) {
  const std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!decoder) return std::nullopt;
  Bytes out;
  std::size_t available_in = stream.size();
  const std::uint8_t* next_in = stream.data();
  std::uint8_t buffer[16384];
  for (;;) {
    std::size_t available_out = sizeof buffer;
    std::uint8_t* next_out = buffer;
    const auto result = BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in, &available_out, &next_out,
                                                      nullptr);
    out.insert(out.end(), buffer, next_out);
    if (result == BROTLI_DECODER_RESULT_SUCCESS)
      return available_in == 0 ? std::optional(std::move(out)) : std::nullopt;
    if (result != BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) return std::nullopt;  // corrupt or truncated
  }
}

std::optional<Bytes> Assets::get(std::string_view key) const {
  const auto it = std::find_if(entries_.begin(), entries_.end(), [&](const AssetEntry& e) { return e.key == key; });
  if (it == entries_.end()) return std::nullopt;
  return brotli_decode(it->brotli);
}

std::span<const CspHash> Assets::page_hashes(std::string_view key) const {
  const auto it = std::find_if(pages_.begin(), pages_.end(), [&](const PageHashes& p) { return p.key == key; });
  return it == pages_.end() ? std::span<const CspHash>() : it->hashes;
}

std::string Assets::normalize(std::string_view path) {
  std::string key;
  while (!path.empty()) {
    const auto slash = path.find('/');
    const auto part = path.substr(0, slash);
    if (!part.empty() && part != ".") key.append("/").append(part);
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return key.empty() ? "/" : key;
}

std::vector<std::string> Assets::candidates(std::string_view path) {
  const std::string key = normalize(path);
  return {key, key + ".html", normalize(key + "/index.html"), "/index.html"};
}

}  // namespace norva
