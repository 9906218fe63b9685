// One executable for the console's Qt Test classes: each file registers its class, and CTest runs
// one class per test (`tovra_console_tests ClassName [Qt Test options]`).
#pragma once

#include <QObject>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace tovra::testing {

using QtTestFactory = std::function<std::unique_ptr<QObject>()>;

std::map<std::string, QtTestFactory>& qtTestClasses();

struct QtTestRegistration {
  QtTestRegistration(const char* name, QtTestFactory factory) {
    qtTestClasses().emplace(name, std::move(factory));
  }
};

}  // namespace tovra::testing

#define TOVRA_QT_TEST(Class)                                             \
  static const ::tovra::testing::QtTestRegistration Class##Registration( \
      #Class, [] { return std::make_unique<Class>(); })
