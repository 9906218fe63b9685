// How the operator's state objects tell their views about changes: observers are plain callbacks,
// called synchronously, in the order they subscribed, inside the operation that made the change.
// A notification names the properties whose values it changed (a PropertySet), so that a view
// redraws only what depends on them.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace tovra::operator_ {

// A set of the values of `Property`, an enumeration whose values are 0, 1, 2, ... (at most 32).
template <class Property>
class PropertySet {
 public:
  constexpr PropertySet() = default;
  constexpr PropertySet(Property property) : bits_(bit(property)) {}
  constexpr PropertySet(std::initializer_list<Property> properties) {
    for (Property property : properties)
      bits_ |= bit(property);
  }

  constexpr bool contains(Property property) const { return (bits_ & bit(property)) != 0; }
  // True when the set holds at least one of `other`.
  constexpr bool intersects(PropertySet other) const { return (bits_ & other.bits_) != 0; }
  constexpr bool empty() const { return bits_ == 0; }

  constexpr PropertySet& operator|=(PropertySet other) {
    bits_ |= other.bits_;
    return *this;
  }
  friend constexpr PropertySet operator|(PropertySet a, PropertySet b) { return a |= b; }
  friend constexpr bool operator==(PropertySet, PropertySet) = default;

 private:
  static constexpr std::uint32_t bit(Property property) {
    return std::uint32_t{1} << static_cast<unsigned>(property);
  }

  std::uint32_t bits_ = 0;
};

// Ends an observer's subscription when it goes (or when reset() is called). It may outlive the
// object it subscribed to.
class Subscription {
 public:
  Subscription() = default;
  explicit Subscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
  Subscription(Subscription&& other) noexcept : cancel_(std::exchange(other.cancel_, {})) {}
  Subscription& operator=(Subscription&& other) noexcept {
    if (this != &other) {
      reset();
      cancel_ = std::exchange(other.cancel_, {});
    }
    return *this;
  }
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;
  ~Subscription() { reset(); }

  void reset() {
    if (auto cancel = std::exchange(cancel_, {})) cancel();
  }

 private:
  std::function<void()> cancel_;
};

// The observers of one kind of notification. An observer may subscribe or unsubscribe others (or
// itself), and start further notifications, while it is being called: one that has unsubscribed
// is not called again, one that subscribed during a notification is called from the next one on.
template <class... Args>
class Observers {
 public:
  using Observer = std::function<void(Args...)>;

  Observers() = default;
  Observers(const Observers&) = delete;
  Observers& operator=(const Observers&) = delete;

  [[nodiscard]] Subscription subscribe(Observer observer) {
    const std::uint64_t id = registry_->next++;
    registry_->observers.emplace(id, std::make_shared<Observer>(std::move(observer)));
    return Subscription([weak = std::weak_ptr<Registry>(registry_), id] {
      if (auto registry = weak.lock()) registry->observers.erase(id);
    });
  }

  void notify(const Args&... args) const {
    // The registry and each observer are held for the call: either may be dropped meanwhile.
    const std::shared_ptr<Registry> registry = registry_;
    std::vector<std::uint64_t> ids;
    ids.reserve(registry->observers.size());
    for (const auto& [id, observer] : registry->observers)
      ids.push_back(id);
    for (const std::uint64_t id : ids) {
      const auto found = registry->observers.find(id);
      if (found == registry->observers.end()) continue;
      const std::shared_ptr<Observer> observer = found->second;
      (*observer)(args...);
    }
  }

 private:
  struct Registry {
    std::uint64_t next = 0;
    std::map<std::uint64_t, std::shared_ptr<Observer>> observers;
  };

  std::shared_ptr<Registry> registry_ = std::make_shared<Registry>();
};

}  // namespace tovra::operator_
