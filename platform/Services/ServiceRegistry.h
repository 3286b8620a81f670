#pragma once
// Where every platform service is reached. Each service is an interface with a static
// makeSubstitute() (the substitute this platform offers); the registry makes it on first use, or
// answers the backend installed in its place (a test's fake, a future desktop backend). Installing
// one service leaves the others as they are. Substitutes belong to the data folder they were made
// for: after platform::setDataDirectory the next use makes a new one; installed backends stay until
// they are removed. Safe from any thread.

#include <functional>
#include <memory>
#include <typeindex>

namespace platform {

class ServiceRegistry {
public:
  ServiceRegistry() = delete;

  template <class Service> static std::shared_ptr<Service> service() {
    return std::static_pointer_cast<Service>(
        lookup(typeid(Service), [] { return std::static_pointer_cast<void>(Service::makeSubstitute()); }));
  }

  // Null puts the substitute back on the next use.
  template <class Service> static void install(std::shared_ptr<Service> backend) {
    put(typeid(Service), std::static_pointer_cast<void>(std::move(backend)));
  }

  // Forgets every installed backend and substitute.
  static void reset();

private:
  static std::shared_ptr<void> lookup(std::type_index type, const std::function<std::shared_ptr<void>()> &make);
  static void put(std::type_index type, std::shared_ptr<void> backend);
};

} // namespace platform
