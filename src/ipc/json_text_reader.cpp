#include "ipc/json_text_reader.h"

#include <charconv>
#include <cstdint>
#include <string>
#include <vector>

#include "core/text_format.h"
#include "core/utf8.h"

namespace brimvale {

namespace {

using nlohmann::json;

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  // nullptr on success, else the reason; error_offset() then tells where.
  const char* read(json& root) {
    skip_space();
    if (const char* error = read_document(root)) return error;
    skip_space();
    return pos_ == text_.size() ? nullptr : "unexpected text after the value";
  }

  std::size_t error_offset() const { return pos_; }

 private:
  // Containers are kept on an explicit stack, so nesting costs no native
  // stack. An open container's address is stable: only the innermost one
  // grows.
  const char* read_document(json& root) {
    std::vector<json*> open;
    json* slot = &root;
    while (true) {
      // Read one value into *slot.
      if (pos_ >= text_.size()) return "unexpected end of text";
      const char c = text_[pos_];
      if (c == '{' || c == '[') {
        if (open.size() >= static_cast<std::size_t>(kMaxJsonNesting)) return "nesting deeper than 1000 levels";
        ++pos_;
        *slot = c == '{' ? json::object() : json::array();
        open.push_back(slot);
        skip_space();
        const char close = c == '{' ? '}' : ']';
        if (pos_ < text_.size() && text_[pos_] == close) {
          ++pos_;
          open.pop_back();
        } else {
          if (const char* error = next_slot(*open.back(), slot)) return error;
          continue;
        }
      } else if (const char* error = read_scalar(*slot)) {
        return error;
      }
      // After a value: close finished containers, or move to the next slot.
      while (true) {
        if (open.empty()) return nullptr;
        skip_space();
        if (pos_ >= text_.size()) return "unexpected end of text";
        json& container = *open.back();
        const char close = container.is_object() ? '}' : ']';
        if (text_[pos_] == close) {
          ++pos_;
          open.pop_back();
          continue;
        }
        if (text_[pos_] != ',') return container.is_object() ? "expected ',' or '}'" : "expected ',' or ']'";
        ++pos_;
        skip_space();
        if (const char* error = next_slot(container, slot)) return error;
        break;
      }
    }
  }

  // The place of the next element of a container; for an object, reads its
  // key and colon first.
  const char* next_slot(json& container, json*& slot) {
    if (container.is_array()) {
      auto& items = container.get_ref<json::array_t&>();
      items.emplace_back();
      slot = &items.back();
      skip_space();
      return nullptr;
    }
    if (pos_ >= text_.size() || text_[pos_] != '"') return "expected a key in double quotes";
    if (const char* error = read_string(key_)) return error;
    skip_space();
    if (pos_ >= text_.size() || text_[pos_] != ':') return "expected ':' after a key";
    ++pos_;
    skip_space();
    slot = &container[key_];  // a repeated key keeps its last value
    return nullptr;
  }

  const char* read_scalar(json& out) {
    const char c = text_[pos_];
    if (c == '"') {
      std::string s;
      if (const char* error = read_string(s)) return error;
      out = std::move(s);
      return nullptr;
    }
    if (c == '-' || (c >= '0' && c <= '9')) return read_number(out);
    if (literal("true")) {
      out = true;
    } else if (literal("false")) {
      out = false;
    } else if (literal("null")) {
      out = nullptr;
    } else {
      return "invalid value";
    }
    return nullptr;
  }

  bool literal(std::string_view word) {
    if (text_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }

  const char* read_number(json& out) {
    const std::size_t start = pos_;
    const bool negative = text_[pos_] == '-';
    if (negative) ++pos_;
    if (pos_ >= text_.size() || !is_digit(text_[pos_])) return "invalid number";
    // The digits as one integer while they fit, for the exact fast path.
    std::uint64_t mantissa = 0;
    int digits = 0;
    int exponent = 0;
    const auto take_digit = [&](char c) {
      if (mantissa < 1000000000000000000ull) {
        mantissa = mantissa * 10 + static_cast<std::uint64_t>(c - '0');
        if (mantissa != 0) ++digits;
        return true;
      }
      ++digits;  // too many to keep: the slow path reads the text
      return false;
    };
    if (text_[pos_] == '0') {
      ++pos_;
    } else {
      while (pos_ < text_.size() && is_digit(text_[pos_])) {
        if (!take_digit(text_[pos_])) ++exponent;
        ++pos_;
      }
    }
    bool integral = true;
    if (pos_ < text_.size() && text_[pos_] == '.') {
      integral = false;
      ++pos_;
      if (pos_ >= text_.size() || !is_digit(text_[pos_])) return "invalid number";
      while (pos_ < text_.size() && is_digit(text_[pos_])) {
        if (take_digit(text_[pos_])) --exponent;
        ++pos_;
      }
    }
    bool exact = digits <= 15;
    // The written exponent, held at a bound far past any double's range.
    int written_exponent = 0;
    if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
      integral = false;
      exact = false;  // rare in roast logs: left to from_chars
      ++pos_;
      bool negative_exponent = false;
      if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) negative_exponent = text_[pos_++] == '-';
      if (pos_ >= text_.size() || !is_digit(text_[pos_])) return "invalid number";
      while (pos_ < text_.size() && is_digit(text_[pos_])) {
        if (written_exponent < 100000) written_exponent = written_exponent * 10 + (text_[pos_] - '0');
        ++pos_;
      }
      if (negative_exponent) written_exponent = -written_exponent;
    }
    const char* first = text_.data() + start;
    const char* last = text_.data() + pos_;
    if (integral) {
      if (negative) {
        std::int64_t v = 0;
        if (std::from_chars(first, last, v).ec == std::errc()) {
          out = v;
          return nullptr;
        }
      } else {
        std::uint64_t v = 0;
        if (std::from_chars(first, last, v).ec == std::errc()) {
          out = v;
          return nullptr;
        }
      }
      // Beyond 64 bits: read as a floating-point number.
    }
    // At most 15 significant digits and a power of ten up to 10^22 are both
    // exact doubles, so one division rounds correctly (Clinger's fast path).
    static constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                              1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                              1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    if (exact && exponent <= 0 && exponent >= -22) {
      const double value = static_cast<double>(mantissa) / kPowersOfTen[-exponent];
      out = negative ? -value : value;
      return nullptr;
    }
    double d = 0;
    const auto parsed = std::from_chars(first, last, d);
    if (parsed.ec == std::errc::result_out_of_range) {
      // Too small for a double reads as zero of its sign, as strtod and
      // JavaScript read it; only a number too large is refused.
      if (decimal_magnitude(mantissa, exponent + written_exponent) < 0) {
        out = negative ? -0.0 : 0.0;
        return nullptr;
      }
      pos_ = start;
      return "number out of range";
    }
    out = d;
    return nullptr;
  }

  // The power of ten of the leading digit of mantissa x 10^exponent
  // (mantissa not zero).
  static int decimal_magnitude(std::uint64_t mantissa, int exponent) {
    while (mantissa >= 10) {
      mantissa /= 10;
      ++exponent;
    }
    return exponent;
  }

  // A string at pos_ (on its opening quote) into out.
  const char* read_string(std::string& out) {
    out.clear();
    ++pos_;
    while (true) {
      std::size_t run = pos_;
      while (run < text_.size() && text_[run] != '"' && text_[run] != '\\' &&
             static_cast<unsigned char>(text_[run]) >= 0x20) {
        ++run;
      }
      out.append(text_, pos_, run - pos_);
      pos_ = run;
      if (pos_ >= text_.size()) return "unterminated string";
      const char c = text_[pos_];
      if (c == '"') {
        ++pos_;
        return nullptr;
      }
      if (c != '\\') return "control character in a string";
      if (pos_ + 1 >= text_.size()) return "unterminated string";
      const char e = text_[pos_ + 1];
      pos_ += 2;
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          long unit = hex4();
          if (unit < 0) return "invalid \\u escape";
          if (unit >= 0xDC00 && unit <= 0xDFFF) return "unpaired surrogate in a \\u escape";
          if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (text_.substr(pos_, 2) != "\\u") return "unpaired surrogate in a \\u escape";
            pos_ += 2;
            const long low = hex4();
            if (low < 0xDC00 || low > 0xDFFF) return "unpaired surrogate in a \\u escape";
            unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
          }
          append_utf8(out, static_cast<char32_t>(unit));
          break;
        }
        default:
          pos_ -= 2;
          return "invalid escape in a string";
      }
    }
  }

  // Four hex digits at pos_, or -1.
  long hex4() {
    if (pos_ + 4 > text_.size()) return -1;
    long v = 0;
    for (int i = 0; i < 4; ++i) {
      const int d = hex_value(text_[pos_ + i]);
      if (d < 0) return -1;
      v = v * 16 + d;
    }
    pos_ += 4;
    return v;
  }

  void skip_space() {
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (c != ' ' && c != '\n' && c != '\r' && c != '\t') return;
      ++pos_;
    }
  }

  static bool is_digit(char c) { return c >= '0' && c <= '9'; }

  std::string_view text_;
  std::size_t pos_ = 0;
  std::string key_;
};

std::string position_text(std::string_view text, std::size_t offset) {
  std::size_t line = 1, column = 1;
  for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

}  // namespace

Result<nlohmann::json> read_json_text(std::string_view text) {
  // JSON text carries no byte-order mark (RFC 8259, section 8.1) and is
  // refused with one. Plain files lose theirs before this point; a ZIP
  // entry's text is taken unchanged.
  Reader reader(text);
  json value;
  const char* error = text.substr(0, 3) == "\xEF\xBB\xBF" ? "byte-order mark" : reader.read(value);
  if (error != nullptr) {
    return AppError(AppError::Kind::Serialization, std::string(error) + " at " + position_text(text, reader.error_offset()));
  }
  return value;
}

}  // namespace brimvale
