#pragma once
// ManagedObjects: the long-lived service objects that commands receive by
// type (SerialManager, ReplayState, InferenceEngine, DatabaseState). At most
// one value per type; a value stays registered for the life of the registry.

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <typeindex>
#include <utility>
#include <vector>

#include "shell/type_name.h"

namespace brimvale {

class ManagedObjects {
 public:
  // Registers value under its type. When the type is present already the
  // registry keeps the old value, drops the new one and answers false.
  template <class T>
  bool manage(std::shared_ptr<T> value) {
    std::lock_guard lock(mutex_);  // guards entries_
    for (const Entry& e : entries_)
      if (e.type == std::type_index(typeid(T))) return false;
    entries_.push_back({std::type_index(typeid(T)), std::string(type_name<T>()), std::move(value)});
    return true;
  }

  // The registered value of type T, or null.
  template <class T>
  std::shared_ptr<T> get() const {
    std::lock_guard lock(mutex_);
    for (const Entry& e : entries_)
      if (e.type == std::type_index(typeid(T))) return std::static_pointer_cast<T>(e.value);
    return nullptr;
  }

  // Full type names in registration order.
  std::vector<std::string> type_names() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> names;
    for (const Entry& e : entries_) names.push_back(e.name);
    return names;
  }

 private:
  struct Entry {
    std::type_index type;
    std::string name;
    std::shared_ptr<void> value;
  };
  mutable std::mutex mutex_;
  std::vector<Entry> entries_;
};

// "state for type '<full name>' is already being managed": the start-up abort
// for a type registered twice while the shell is being configured.
template <class T>
std::string already_managed_message() {
  return "state for type '" + std::string(type_name<T>()) + "' is already being managed";
}

// The rejection of a call whose managed object is not registered.
inline std::string state_not_managed_message(std::string_view key, std::string_view command) {
  return "state not managed for field `" + std::string(key) + "` on command `" + std::string(command) +
         "`. You must call `.manage()` before using this command";
}

}  // namespace brimvale
