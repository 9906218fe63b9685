// Submits print jobs through the printer bridge and the CUPS host, for bench/print/run.
//   print_bench jobs <queue> <image> <count> [parallel]
//                                              prints "<seconds>" for <count> jobs, <parallel>
//                                              (default 1) at a time
//   print_bench one <queue> <image>            prints "<seconds> <rss-before-kB> <peak-kB>"
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "engine/printing/printer.hpp"
#include "engine/printing/printing_channel.hpp"
#include "hosts/cups/cups_host.hpp"

using namespace tovra;

namespace {

// Reads this process's own kernel status and returns the number after `field`, which has to
// include the colon. atol skips the padding and stops at the unit, so a line "VmHWM:   5120 kB"
// gives 5120. No matching line gives -1.
long statusKb(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // rfind from position 0 can match only at the start of the line.
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::string(field).size());
  }
  return -1;
}

printing::Bytes readFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  in.seekg(0, std::ios::end);
  printing::Bytes bytes(static_cast<std::size_t>(in.tellg()));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

// Prints jobs until `next` reaches `count`; several of these run side by side.
asio::awaitable<void> printJobs(std::string queue, const printing::Bytes& image, int count,
                                int& next) {
  while (next < count) {
    // Testing and taking a number happen with no co_await between them, and one thread runs every
    // worker, so no two print the same job. With count 3 and two workers, they take 0 and 1, and
    // whichever finishes first takes 2.
    const int i = next++;
    auto result = co_await printing::Printer().printDocument(queue, image, 101.6, 152.4, 1,
                                                             "bench " + std::to_string(i));
    if (*result.find("status")->get<std::string>() != "success") {
      throw std::runtime_error(*result.find("message")->get<std::string>());
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::cerr << "usage: print_bench jobs|one <queue> <image> [count]\n";
    return 2;
  }
  std::string mode = argv[1];
  printing::installChannel(hosts::cups::makeCupsHost());
  asio::io_context io;
  // Runs one task to its end and rethrows its exception here. An io_context that ran out of work
  // stays stopped, so without restart() a second call would return at once.
  auto run = [&](asio::awaitable<void> task) {
    std::exception_ptr failure;
    asio::co_spawn(io, std::move(task), [&](std::exception_ptr e) { failure = e; });
    io.restart();
    io.run();
    if (failure) std::rethrow_exception(failure);
  };

  if (mode == "jobs") {
    auto image = readFile(argv[3]);
    int count = argc > 4 ? std::atoi(argv[4]) : 200;
    int parallel = argc > 5 ? std::atoi(argv[5]) : 1;
    // The workers hold references to `next` and `image`, so both must outlive io.run() below.
    int next = 0;
    std::exception_ptr failure;
    auto start = std::chrono::steady_clock::now();
    for (int k = 0; k < parallel; ++k) {
      // Spawning only queues a worker; printing starts in io.run(). The first failure is kept
      // while the other workers carry on.
      asio::co_spawn(io, printJobs(argv[2], image, count, next), [&](std::exception_ptr e) {
        if (e && !failure) failure = e;
      });
    }
    io.run();
    if (failure) std::rethrow_exception(failure);
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::printf("%.4f\n", took.count());
    return 0;
  }

  // One big image: peak resident memory against the resident size before it was read.
  long before = statusKb("VmRSS:");
  auto start = std::chrono::steady_clock::now();
  // The file is read inside the task, so its bytes count towards the time and the peak but not
  // `before`. The lambda lives until run() returns, which keeps its captures valid.
  run([&]() -> asio::awaitable<void> {
    auto result = co_await printing::Printer().printDocument(argv[2], readFile(argv[3]), 101.6,
                                                             152.4, 1, "bench big");
    if (*result.find("status")->get<std::string>() != "success") {
      throw std::runtime_error(*result.find("message")->get<std::string>());
    }
  }());
  std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  // VmHWM is a high-water mark, so it still shows the peak after the job's memory is freed.
  std::printf("%.4f %ld %ld\n", took.count(), before, statusKb("VmHWM:"));
  printing::installChannel(nullptr);
  return 0;
}
