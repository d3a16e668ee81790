/*
 * Compresses text with the Brotli encoder and checks that brotli_decompress restores it, and that
 * it gives no value for input that is not exactly one complete stream.
 */
#include "shell/brotli_decode.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

namespace brimvale {
namespace {

std::string compress(const std::string& in) {
  std::string out(BrotliEncoderMaxCompressedSize(in.size()) + 16, '\0');
  std::size_t size = out.size();
  BrotliEncoderCompress(9, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, in.size(),
                        reinterpret_cast<const std::uint8_t*>(in.data()), &size,
                        reinterpret_cast<std::uint8_t*>(out.data()));
  out.resize(size);
  return out;
}

TEST(BrotliDecode, RoundTripsLargerThanOneBuffer) {
  std::string text;
  // Gives 194,500 characters: the numbers run through all of 0 to 999 fifty times, each followed
  // by a comma.
  for (int i = 0; i < 50000; ++i) text += std::to_string(i * 7919 % 1000) + ",";
  const auto out = brotli_decompress(compress(text));
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(*out, text);
  // Empty text still compresses to a stream of its own, unlike the empty input refused in the next
  // test.
  EXPECT_EQ(brotli_decompress(compress("")), std::string());
}

TEST(BrotliDecode, DamagedStreamsAreRefused) {
  const std::string good = compress(std::string(10000, 'x') + "tail");
  EXPECT_FALSE(brotli_decompress(good.substr(0, good.size() / 2)).has_value());  // truncated
  EXPECT_FALSE(brotli_decompress(good + "extra").has_value());                   // trailing bytes
  EXPECT_FALSE(brotli_decompress("\xff\xff\xff\xff garbage").has_value());
  EXPECT_FALSE(brotli_decompress("").has_value());
}

}  // namespace
}  // namespace brimvale
