/*
 * Decompresses a Deflate64 stream held in memory, up to a given output size. BitInput supplies
 * bits, build turns code lengths into a Huffman table, and decode reads one symbol with it.
 * Inflater::run goes block by block until one is flagged as last; stored blocks are copied, while
 * fixed() and dynamic() prepare their tables and share codes(). The output string is also the
 * window that back references copy from, so it must stay whole until take_output. Errors travel as
 * constant texts, and inflate_deflate64 makes them import errors.
 */
#include "alog/deflate64.h"

#include <array>
#include <cstdint>

namespace brimvale {

namespace {

constexpr int kMaxBits = 15;
constexpr int kMaxLengthCodes = 286;
constexpr int kMaxDistanceCodes = 32;
constexpr int kFixedLengthCodes = 288;

// Indexed by symbol minus 257. The last entry, symbol 285, has base 3 and 16 extra bits, so
// lengths run up to 65538; plain Deflate gives that symbol the fixed length 258.
constexpr std::array<std::uint16_t, 29> kLengthBase = {3,  4,  5,  6,  7,  8,  9,  10,  11,  13,  15,  17,  19, 23, 27,
                                                       31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 3};
constexpr std::array<std::uint8_t, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                       2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 16};
// The last two entries, which plain Deflate does not use, extend the reach to 49153 + 16383 =
// 65536 bytes back.
constexpr std::array<std::uint16_t, 32> kDistanceBase = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,    65,    97,    129,   193,
    257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 32769, 49153};
constexpr std::array<std::uint8_t, 32> kDistanceExtra = {0, 0, 0,  0,  1,  1,  2,  2,  3,  3,  4,  4,  5,  5,  6,  6,
                                                         7, 7, 8,  8,  9,  9,  10, 10, 11, 11, 12, 12, 13, 13, 14, 14};

// Reads bits least-significant first. Past the end of the input it gives
// zeros and marks itself exhausted; decoders check exhausted() before they
// trust what they read.
class BitInput {
 public:
  explicit BitInput(std::string_view in) : in_(in) {}

  // Whole bytes are loaded above the bits still waiting. From the byte 0x05, bits(1) gives 1 and
  // then bits(2) gives 2. bits(0) gives 0 and consumes nothing, which the table entries without
  // extra bits rely on.
  std::uint32_t bits(int n) {
    while (count_ < n) {
      if (pos_ < in_.size()) {
        buffer_ |= static_cast<std::uint64_t>(static_cast<unsigned char>(in_[pos_++])) << count_;
      } else {
        exhausted_ = true;
      }
      // Grows even when no byte was left, so the loop ends and the absent bits read as zero.
      count_ += 8;
    }
    const auto value = static_cast<std::uint32_t>(buffer_ & ((std::uint64_t{1} << n) - 1));
    buffer_ >>= n;
    count_ -= n;
    return value;
  }

  // Stored blocks start on a byte boundary.
  void align_to_byte() {
    // Bytes are loaded whole, so count_ % 8 is exactly the unread rest of the current byte.
    buffer_ >>= count_ % 8;
    count_ -= count_ % 8;
  }

  bool exhausted() const { return exhausted_; }

 private:
  std::string_view in_;
  std::size_t pos_ = 0;
  std::uint64_t buffer_ = 0;
  int count_ = 0;
  bool exhausted_ = false;
};

// A canonical Huffman code as counts per length and symbols in code order.
struct Huffman {
  // count[0] holds the number of symbols that have no code.
  std::array<std::uint16_t, kMaxBits + 1> count{};
  std::array<std::uint16_t, kFixedLengthCodes> symbol{};
};

// Returns 0 for a complete code, > 0 for an incomplete one, < 0 for an
// over-subscribed one.
int build(Huffman& h, const std::uint8_t* lengths, int n) {
  h.count.fill(0);
  for (int s = 0; s < n; ++s) ++h.count[lengths[s]];
  if (h.count[0] == n) return 0;  // no codes: complete, but decoding any fails
  int left = 1;
  // left is the number of codes still free at this length; it doubles with each added bit. Lengths
  // {1, 2, 2} give 2 - 1 = 1, then 2 - 2 = 0, a complete code.
  for (int len = 1; len <= kMaxBits; ++len) {
    left <<= 1;
    left -= h.count[len];
    if (left < 0) return left;
  }
  std::array<std::uint16_t, kMaxBits + 1> offsets{};
  // offsets[len] is where the symbols of that length start in h.symbol. Going through the symbols
  // in ascending order then gives canonical order: lengths {2, 1, 2} store {1, 0, 2}.
  for (int len = 1; len < kMaxBits; ++len) offsets[len + 1] = offsets[len] + h.count[len];
  for (int s = 0; s < n; ++s) {
    if (lengths[s] != 0) h.symbol[offsets[lengths[s]]++] = static_cast<std::uint16_t>(s);
  }
  return left;
}

constexpr int kInvalidCode = -1;

// One symbol, or kInvalidCode when the bits match no code.
int decode(BitInput& in, const Huffman& h) {
  // Huffman codes arrive highest bit first, so they are gathered bit by bit. first is the lowest
  // code of the current length and index its place in h.symbol. With lengths {2, 1, 2}, the bits
  // 1, 1 fail at length 1, leaving first = 2 and index = 1; at length 2 the code is 3, so symbol[1
  // + 1] = 2 is returned.
  int code = 0, first = 0, index = 0;
  for (int len = 1; len <= kMaxBits; ++len) {
    code |= static_cast<int>(in.bits(1));
    const int count = h.count[len];
    if (code - count < first) return h.symbol[index + (code - first)];
    index += count;
    first += count;
    first <<= 1;
    code <<= 1;
  }
  return kInvalidCode;
}

// Each step returns nullptr on success, else the reason the data is corrupt.
class Inflater {
 public:
  Inflater(std::string_view input, std::size_t max_output) : in_(input), max_output_(max_output) {}

  const char* run() {
    bool last = false;
    while (!last) {
      last = in_.bits(1) != 0;
      const std::uint32_t type = in_.bits(2);
      // Must precede the use of type, since the zeros read past the end would pass for a stored
      // block.
      if (in_.exhausted()) return kTruncated;
      const char* error = type == 0 ? stored() : type == 1 ? fixed() : type == 2 ? dynamic() : "invalid block type";
      if (error != nullptr) return error;
    }
    return nullptr;
  }

  std::string take_output() { return std::move(out_); }

 private:
  static constexpr const char* kTruncated = "unexpected end of data";
  static constexpr const char* kTooLarge = "output exceeds the size limit";

  // Subtracting avoids an overflow in the sum. It cannot wrap, because out_ grows only after this
  // check has passed.
  bool room_for(std::size_t more) const { return more <= max_output_ - out_.size(); }

  const char* stored() {
    in_.align_to_byte();
    const std::uint32_t length = in_.bits(16);
    const std::uint32_t complement = in_.bits(16);
    if (in_.exhausted()) return kTruncated;
    // A length of 5, for example, must come with 0xFFFA.
    if (complement != (~length & 0xFFFF)) return "stored block length does not match its complement";
    if (!room_for(length)) return kTooLarge;
    // If the input ends inside the block, zeros are appended, but the error returned next keeps
    // that output from the caller.
    for (std::uint32_t i = 0; i < length; ++i) out_ += static_cast<char>(in_.bits(8));
    return in_.exhausted() ? kTruncated : nullptr;
  }

  const char* codes(const Huffman& lengths, const Huffman& distances) {
    while (true) {
      const int symbol = decode(in_, lengths);
      // Checked before the symbol, so a cut-off stream is reported as truncated and not as a bad
      // code.
      if (in_.exhausted()) return kTruncated;
      if (symbol == kInvalidCode) return "invalid literal/length code";
      if (symbol < 256) {
        if (!room_for(1)) return kTooLarge;
        out_ += static_cast<char>(symbol);
        continue;
      }
      if (symbol == 256) return nullptr;
      const int l = symbol - 257;
      if (l >= static_cast<int>(kLengthBase.size())) return "invalid length symbol";
      // Symbol 266, for example, has base 13 and one extra bit, giving 13 or 14.
      const std::size_t length = kLengthBase[l] + in_.bits(kLengthExtra[l]);
      const int d = decode(in_, distances);
      if (d == kInvalidCode) return "invalid distance code";
      const std::size_t distance = kDistanceBase[d] + in_.bits(kDistanceExtra[d]);
      if (in_.exhausted()) return kTruncated;
      // Keeps the start of the copy inside out_.
      if (distance > out_.size()) return "distance reaches before the start of the data";
      if (!room_for(length)) return kTooLarge;
      // Byte by byte: a copy may overlap the bytes it produces.
      std::size_t from = out_.size() - distance;
      // With "ab" as output, distance 2 and length 5 append "ababa".
      for (std::size_t i = 0; i < length; ++i) out_ += out_[from++];
    }
  }

  const char* fixed() {
    // Built once, on first use. These lengths form complete codes, so the results of build need no
    // check.
    static const auto tables = [] {
      std::array<std::uint8_t, kFixedLengthCodes + kMaxDistanceCodes> lengths{};
      int s = 0;
      for (; s < 144; ++s) lengths[s] = 8;
      for (; s < 256; ++s) lengths[s] = 9;
      for (; s < 280; ++s) lengths[s] = 7;
      for (; s < kFixedLengthCodes; ++s) lengths[s] = 8;
      for (int d = 0; d < kMaxDistanceCodes; ++d) lengths[kFixedLengthCodes + d] = 5;
      std::pair<Huffman, Huffman> t;
      build(t.first, lengths.data(), kFixedLengthCodes);
      build(t.second, lengths.data() + kFixedLengthCodes, kMaxDistanceCodes);
      return t;
    }();
    return codes(tables.first, tables.second);
  }

  const char* dynamic() {
    const int length_count = static_cast<int>(in_.bits(5)) + 257;
    const int distance_count = static_cast<int>(in_.bits(5)) + 1;
    const int code_count = static_cast<int>(in_.bits(4)) + 4;
    // The field can give up to 288, and this limit keeps the later writes inside the lengths
    // array.
    if (length_count > kMaxLengthCodes) return "too many length codes";

    static constexpr std::array<std::uint8_t, 19> kOrder = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                            11, 4,  12, 3, 13, 2, 14, 1, 15};
    // Used twice: first for the 19 code-length lengths, then, once build has turned those into a
    // table, for the real lengths written over them.
    std::array<std::uint8_t, kMaxLengthCodes + kMaxDistanceCodes> lengths{};
    // Lengths come in this fixed order so that a stream can leave out the tail; those not sent
    // stay 0.
    for (int i = 0; i < code_count; ++i) lengths[kOrder[i]] = static_cast<std::uint8_t>(in_.bits(3));
    if (in_.exhausted()) return kTruncated;
    Huffman code_lengths;
    if (build(code_lengths, lengths.data(), 19) != 0) return "incomplete code-length code";

    int index = 0;
    // Literal/length and distance lengths form one run, so a repeat may cross from the first group
    // into the second.
    while (index < length_count + distance_count) {
      const int symbol = decode(in_, code_lengths);
      if (in_.exhausted()) return kTruncated;
      if (symbol == kInvalidCode) return "invalid code-length code";
      if (symbol < 16) {
        lengths[index++] = static_cast<std::uint8_t>(symbol);
        continue;
      }
      std::uint8_t repeated = 0;
      int times = 0;
      // Symbol 16 repeats the previous length 3 to 6 times, 17 writes 3 to 10 zeros and 18 writes
      // 11 to 138 zeros.
      if (symbol == 16) {
        if (index == 0) return "repeat with no previous length";
        repeated = lengths[index - 1];
        times = 3 + static_cast<int>(in_.bits(2));
      } else if (symbol == 17) {
        times = 3 + static_cast<int>(in_.bits(3));
      } else {
        times = 11 + static_cast<int>(in_.bits(7));
      }
      if (index + times > length_count + distance_count) return "too many code lengths";
      while (times-- > 0) lengths[index++] = repeated;
    }
    // Without a code for 256, codes() could end only with an error.
    if (lengths[256] == 0) return "no end-of-block code";

    Huffman length_code, distance_code;
    const int length_left = build(length_code, lengths.data(), length_count);
    // An incomplete code is allowed only when it is a single code of one bit.
    if (length_left < 0 || (length_left > 0 && length_count - length_code.count[0] != 1)) {
      return "invalid literal/length code lengths";
    }
    // The distance lengths start right after the length_count entries actually sent, not at a
    // fixed place.
    const int distance_left = build(distance_code, lengths.data() + length_count, distance_count);
    if (distance_left < 0 || (distance_left > 0 && distance_count - distance_code.count[0] != 1)) {
      return "invalid distance code lengths";
    }
    return codes(length_code, distance_code);
  }

  BitInput in_;
  std::size_t max_output_;
  std::string out_;
};

}  // namespace

Result<std::string> inflate_deflate64(std::string_view input, std::size_t max_output) {
  Inflater inflater(input, max_output);
  if (const char* error = inflater.run()) return AppError::import(std::string("invalid Deflate64 data: ") + error);
  return inflater.take_output();
}

}  // namespace brimvale
