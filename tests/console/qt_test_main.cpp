/*
 * Runs the one test class named by the first argument, built by the factory its file registered
 * before main began; without a registered name it lists the known classes and returns 2.
 */
#include "qt_test_main.hpp"

#include <QGuiApplication>
#include <QtTest>
#include <cstdio>
#include <vector>

namespace tovra::testing {

// A local static, created on first use, so registrations made during static initialisation of
// other files find the map ready.
std::map<std::string, QtTestFactory>& qtTestClasses() {
  static std::map<std::string, QtTestFactory> classes;
  return classes;
}

}  // namespace tovra::testing

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  auto& classes = tovra::testing::qtTestClasses();
  if (argc < 2 || !classes.contains(argv[1])) {
    std::fputs("usage: tovra_console_tests CLASS [Qt Test options]\nclasses:", stderr);
    for (const auto& [name, factory] : classes)
      std::fprintf(stderr, " %s", name.c_str());
    std::fputs("\n", stderr);
    return 2;
  }
  auto test = classes.at(argv[1])();
  // Qt Test reads its own options from what follows the class name.
  std::vector<char*> args{argv[0]};
  for (int i = 2; i < argc; ++i)
    args.push_back(argv[i]);
  return QTest::qExec(test.get(), static_cast<int>(args.size()), args.data());
}
