#include "server/answer_body.h"

#include <gtest/gtest.h>

namespace brimvale::cloud {
namespace {

std::string whole(const AnswerText& text) {
  std::string joined;
  for (const std::string& block : text.blocks()) joined += block;
  return joined;
}

TEST(AnswerText, KeepsEveryByteInOrderAcrossBlocks) {
  AnswerMemory memory(64u << 20, 64u << 20);
  AnswerText text(memory, "user a", 32u << 20);
  std::string expected;
  // Pieces of every size, some larger than a block, crossing block ends anywhere.
  for (std::size_t size : {1u, 7u, 1000u, 3u << 20, 5u, (1u << 20) - 3, 2u << 20, 12345u}) {
    std::string piece(size, static_cast<char>('a' + size % 26));
    piece.back() = '|';
    text.append(piece);
    expected += piece;
  }
  EXPECT_EQ(text.size(), expected.size());
  EXPECT_EQ(whole(text), expected);
  EXPECT_GT(text.blocks().size(), 1u);
  for (const std::string& block : text.blocks()) EXPECT_LE(block.size(), 1u << 20);
}

TEST(AnswerText, RefusesAnAnswerBeyondItsLimitAndWhatTheSharedMemoryCannotSpare) {
  AnswerMemory memory(4u << 20, 4u << 20);
  {
    AnswerText big(memory, "user a", 3u << 20);
    big.append(std::string(2u << 20, 'x'));
    EXPECT_THROW(big.append(std::string(2u << 20, 'y')), AnswerTooLarge);

    AnswerText other(memory, "user b", 3u << 20);
    EXPECT_THROW(other.append(std::string(3u << 20, 'z')), AnswerMemoryBusy) << "2 MiB are held by the first";
    other.append(std::string(1u << 20, 'z'));
    EXPECT_GE(memory.in_use(), 3u << 20);
  }
  EXPECT_EQ(memory.in_use(), 0u) << "sent answers give their memory back";
  AnswerText later(memory, "user a", 4u << 20);
  later.append(std::string(4u << 20, 'w'));
  EXPECT_EQ(later.size(), 4u << 20);
}

TEST(AnswerText, AMovedAnswerGivesItsMemoryBackOnce) {
  AnswerMemory memory(8u << 20, 8u << 20);
  {
    AnswerText first(memory, "user a", 8u << 20);
    first.append(std::string(3u << 20, 'a'));
    AnswerText second(std::move(first));
    AnswerText third(memory, "user b", 8u << 20);
    third.append("b");
    third = std::move(second);
    EXPECT_GE(memory.in_use(), 3u << 20);
    EXPECT_EQ(third.size(), 3u << 20);
  }
  EXPECT_EQ(memory.in_use(), 0u);
  AnswerText again(memory, "user a", 8u << 20);
  again.append(std::string(8u << 20, 'c'));
  EXPECT_EQ(again.size(), 8u << 20) << "the holder's share was given back with the moved answer";
}

TEST(AnswerText, AFixedAnswerIsNotCounted) {
  AnswerText text(std::string("{\"code\":\"x\"}"));
  EXPECT_EQ(text.size(), 12u);
  EXPECT_EQ(whole(text), "{\"code\":\"x\"}");
}

}  // namespace
}  // namespace brimvale::cloud
