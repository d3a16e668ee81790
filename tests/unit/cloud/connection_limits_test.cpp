#include "server/connection_limits.h"

#include <vector>

#include <gtest/gtest.h>

namespace brimvale::cloud {
namespace {

TEST(ConnectionLimits, CapsEachAddressAndAllAndFreesSlotsWhenReleased) {
  ConnectionLimits limits(5, 3);
  std::vector<ConnectionLimits::Slot> held;
  for (int i = 0; i < 3; ++i) held.push_back(limits.admit("10.0.0.1"));
  for (const auto& slot : held) EXPECT_NE(slot, nullptr);
  EXPECT_EQ(limits.admit("10.0.0.1"), nullptr) << "a fourth from one address";
  held.push_back(limits.admit("10.0.0.2"));
  held.push_back(limits.admit("10.0.0.2"));
  EXPECT_NE(held.back(), nullptr);
  EXPECT_EQ(limits.admit("10.0.0.3"), nullptr) << "a sixth in all";

  // A slot handed on (HTTP to realtime) holds until its last copy goes.
  ConnectionLimits::Slot copy = held.front();
  held.erase(held.begin());
  EXPECT_EQ(limits.admit("10.0.0.3"), nullptr);
  copy.reset();
  EXPECT_NE(limits.admit("10.0.0.3"), nullptr);
  EXPECT_NE(limits.admit("10.0.0.1"), nullptr) << "the first address has a free slot again";
}

TEST(ConnectionLimits, FollowTheDescriptorLimit) {
  ConnectionLimits limits = ConnectionLimits::for_this_process();
  EXPECT_GE(limits.total_limit(), 16u);
  EXPECT_LE(limits.total_limit(), 4096u);
  EXPECT_LT(limits.address_limit(), limits.total_limit());
}

}  // namespace
}  // namespace brimvale::cloud
