/*
 * Checks the container that keeps one shared object per type, found again by that type alone,
 * along with the type names it reports and the two messages about its misuse.
 */
#include "shell/managed_objects.h"

#include <gtest/gtest.h>

namespace brimvale {
// Declared outside the unnamed namespace, because its qualified name is part of an expected
// message.
class SerialManager;  // only its name is used here

namespace {

struct Counter {
  int value = 0;
};
struct Other {};

TEST(ManagedObjects, HoldsOneValuePerTypeAndKeepsTheFirst) {
  ManagedObjects managed;
  auto first = std::make_shared<Counter>(Counter{1});
  EXPECT_TRUE(managed.manage(first));
  // A second object of the same type is refused with false. Comparing pointers below shows that
  // get returns the first object itself and not a copy.
  EXPECT_FALSE(managed.manage(std::make_shared<Counter>(Counter{2})));
  EXPECT_EQ(managed.get<Counter>(), first);
  EXPECT_EQ(managed.get<Counter>()->value, 1);
}

TEST(ManagedObjects, MissingTypeIsNull) {
  ManagedObjects managed;
  managed.manage(std::make_shared<Counter>());
  EXPECT_EQ(managed.get<Other>(), nullptr);
}

TEST(ManagedObjects, NamesTypesInRegistrationOrder) {
  ManagedObjects managed;
  managed.manage(std::make_shared<Other>());
  managed.manage(std::make_shared<Counter>());
  // "{anonymous}" is how GCC spells an unnamed namespace, so this text depends on the compiler.
  EXPECT_EQ(managed.type_names(),
            (std::vector<std::string>{"brimvale::{anonymous}::Other", "brimvale::{anonymous}::Counter"}));
}

TEST(ManagedObjects, Texts) {
  EXPECT_EQ(already_managed_message<SerialManager>(),
            "state for type 'brimvale::SerialManager' is already being managed");
  EXPECT_EQ(state_not_managed_message("db", "db_query"),
            "state not managed for field `db` on command `db_query`. You must call `.manage()` before using "
            "this command");
}

}  // namespace
}  // namespace brimvale
