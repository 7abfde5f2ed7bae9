#include "norva/shell/open_scope.hpp"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include "norva/core/error.hpp"

namespace norva {
namespace {

// The Unicode regular-expression standard's word class, which PCRE2's own `\w` is not (it lacks
// marks and join controls): patterns are written for it, on every platform alike.
constexpr std::string_view word_class = R"(\p{Alphabetic}\p{M}\p{Nd}\p{Pc}\p{Join_Control})";

// Rewrites `\w`, `\W`, `\b` and `\B` in terms of the word class; everything else stays as it is.
std::string with_unicode_words(std::string_view pattern) {
  const std::string word = "[" + std::string(word_class) + "]";
  const std::string not_word = "[^" + std::string(word_class) + "]";
  std::string out;
  bool in_class = false;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (c == '\\' && i + 1 < pattern.size()) {
      const char e = pattern[++i];
      if (e == 'Q') {  // a literal run, up to \E
        const auto end = pattern.find("\\E", i + 1);
        const auto stop = end == std::string_view::npos ? pattern.size() : end + 2;
        out.append("\\Q").append(pattern.substr(i + 1, stop - i - 1));
        i = stop - 1;
      } else if (e == 'w') {
        out += in_class ? std::string(word_class) : word;
      } else if (e == 'W' && !in_class) {
        out += not_word;
      } else if (e == 'W') {
        throw Error("`\\W` inside a character class is not supported in an open scope pattern");
      } else if (e == 'b' && !in_class) {
        out += "(?:(?<=" + word + ")(?!" + word + ")|(?<!" + word + ")(?=" + word + "))";
      } else if (e == 'B' && !in_class) {
        out += "(?:(?<=" + word + ")(?=" + word + ")|(?<!" + word + ")(?!" + word + "))";
      } else {
        out += c;
        out += e;
      }
      continue;
    }
    if (!in_class && c == '[') {
      in_class = true;
      out += c;
      // A `]` first in the class (after an optional `^`) is a member, not its end.
      if (i + 1 < pattern.size() && pattern[i + 1] == '^') out += pattern[++i];
      if (i + 1 < pattern.size() && pattern[i + 1] == ']') out += pattern[++i];
      continue;
    }
    if (in_class && c == '[' && i + 1 < pattern.size() && pattern[i + 1] == ':') {  // [:alpha:]
      const auto end = pattern.find(":]", i + 2);
      if (end != std::string_view::npos) {
        out.append(pattern.substr(i, end + 2 - i));
        i = end + 1;
        continue;
      }
    }
    if (in_class && c == ']') in_class = false;
    out += c;
  }
  return out;
}

// Each invalid UTF-8 sequence as U+FFFD, so that `.` reads it as one character.
std::string valid_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    std::size_t n = 0;
    unsigned char lo = 0x80, hi = 0xBF;  // the allowed range of the second byte
    if (b < 0x80) n = 1;
    else if (b >= 0xC2 && b <= 0xDF) n = 2;
    else if (b >= 0xE0 && b <= 0xEF) n = 3, lo = b == 0xE0 ? 0xA0 : 0x80, hi = b == 0xED ? 0x9F : 0xBF;
    else if (b >= 0xF0 && b <= 0xF4) n = 4, lo = b == 0xF0 ? 0x90 : 0x80, hi = b == 0xF4 ? 0x8F : 0xBF;
    std::size_t good = n == 0 ? 0 : 1;  // bytes of a well-formed prefix
    while (good > 0 && good < n && i + good < text.size()) {
      const auto c = static_cast<unsigned char>(text[i + good]);
      if (c < (good == 1 ? lo : 0x80) || c > (good == 1 ? hi : 0xBF)) break;
      ++good;
    }
    if (n != 0 && good == n) {
      out.append(text.substr(i, n));
      i += n;
    } else {
      out += "\xEF\xBF\xBD";
      i += good == 0 ? 1 : good;  // the maximal ill-formed prefix counts as one
    }
  }
  return out;
}

struct CodeFree {
  void operator()(pcre2_code* c) const { pcre2_code_free(c); }
};
struct MatchContextFree {
  void operator()(pcre2_match_context* c) const { pcre2_match_context_free(c); }
};
struct MatchDataFree {
  void operator()(pcre2_match_data* d) const { pcre2_match_data_free(d); }
};

}  // namespace

struct OpenScope::Compiled {
  std::unique_ptr<pcre2_code, CodeFree> code;
  std::unique_ptr<pcre2_match_context, MatchContextFree> limits;
};

OpenScope::OpenScope(std::string pattern) : pattern_(std::move(pattern)), compiled_(std::make_unique<Compiled>()) {
  const std::string translated = with_unicode_words(pattern_);
  struct CompileContextFree {
    void operator()(pcre2_compile_context* c) const { pcre2_compile_context_free(c); }
  };
  const std::unique_ptr<pcre2_compile_context, CompileContextFree> context(pcre2_compile_context_create(nullptr));
  // Only a line feed ends a line, so `.` matches every other character.
  pcre2_set_newline(context.get(), PCRE2_NEWLINE_LF);
  int code = 0;
  PCRE2_SIZE offset = 0;
  compiled_->code.reset(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(translated.data()), translated.size(),
                                      PCRE2_UTF | PCRE2_UCP, &code, &offset, context.get()));
  if (!compiled_->code) {
    PCRE2_UCHAR message[256];
    pcre2_get_error_message(code, message, sizeof message);
    throw Error("invalid open scope pattern `" + pattern_ + "`: " + reinterpret_cast<const char*>(message));
  }
  compiled_->limits.reset(pcre2_match_context_create(nullptr));
  pcre2_set_heap_limit(compiled_->limits.get(), match_memory_bytes / 1024);
}

OpenScope::~OpenScope() = default;
OpenScope::OpenScope(OpenScope&&) noexcept = default;
OpenScope& OpenScope::operator=(OpenScope&&) noexcept = default;

bool OpenScope::allows(std::string_view target) const {
  if (target.size() > max_target_bytes) return false;
  const std::string text = valid_utf8(target);
  const std::unique_ptr<pcre2_match_data, MatchDataFree> match(
      pcre2_match_data_create_from_pattern(compiled_->code.get(), nullptr));
  if (!match) return false;
  // A match that runs out of memory (or any other error) allows nothing.
  return pcre2_match(compiled_->code.get(), reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0,
                     PCRE2_NO_UTF_CHECK, match.get(), compiled_->limits.get()) >= 0;
}

void OpenScope::require(std::string_view target) const {
  if (target.size() > max_target_bytes) throw Error(too_long());
  if (!allows(target)) throw Error(refusal());
}

std::string OpenScope::too_long() {
  return "the address is longer than " + std::to_string(max_target_bytes) + " bytes";
}

std::string OpenScope::refusal() const {
  return "Scoped command argument at position 0 was found, but failed regex validation " + pattern_;
}

}  // namespace norva
