#include "engine/log/console.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace tovra::log {
namespace {

// Guards the gathering and keeps the lines of different threads apart. Recursive: a gathering
// task dropped unrun while a line is written writes the lines at once.
std::recursive_mutex& streamMutex() {
  static std::recursive_mutex m;
  return m;
}

// Lines of the gathering thread waiting for the end of its loop's turn.
struct Gathering {
  std::thread::id thread;
  Poster post;
  std::string out;
  std::string err;
  bool scheduled = false;
  std::uint64_t tasks = 0;

  ~Gathering() { writePending(); }

  void writePending() {
    scheduled = false;
    for (auto [pending, stream] : {std::pair{&out, stdout}, std::pair{&err, stderr}}) {
      if (pending->empty()) continue;
      std::fwrite(pending->data(), 1, pending->size(), stream);
      std::fflush(stream);
      pending->clear();
    }
  }
};

Gathering& gathering() {
  static Gathering g;
  return g;
}

void writeGathered() {
  std::lock_guard lock(streamMutex());
  gathering().writePending();
}

void writeDropped(std::uint64_t task) {
  std::lock_guard lock(streamMutex());
  auto& g = gathering();
  if (!g.scheduled || g.tasks != task) return;
  g.writePending();
  g.post = nullptr;
}

void writeTo(std::FILE* stream, std::string_view text) {
  auto& g = gathering();
  if (g.post && std::this_thread::get_id() == g.thread) {
    std::string& pending = stream == stderr ? g.err : g.out;
    pending.append(text);
    pending.push_back('\n');
    if (!g.scheduled) {
      g.scheduled = true;
      // A task that is dropped unrun means that the loop is gone: its lines are written then, and
      // the thread stops gathering.
      const auto task = ++g.tasks;
      std::shared_ptr<void> dropped(nullptr, [task](void*) { writeDropped(task); });
      g.post([dropped = std::move(dropped)] { writeGathered(); });
    }
    return;
  }
  g.writePending();
  std::string buffer;
  buffer.reserve(text.size() + 1);
  buffer.append(text);
  buffer.push_back('\n');
  std::fwrite(buffer.data(), 1, buffer.size(), stream);
  std::fflush(stream);
}

bool isControl(unsigned char c) {
  return c < 0x20 || c == 0x7f;
}

}  // namespace

std::string escapeControls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (!isControl(c)) {
      out.push_back(ch);
      continue;
    }
    switch (c) {
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default: {
        static constexpr char kHex[] = "0123456789abcdef";
        out += "\\x";
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 15]);
      }
    }
  }
  return out;
}

void line(std::string_view text) {
  const bool clean = std::none_of(text.begin(), text.end(),
                                  [](char c) { return isControl(static_cast<unsigned char>(c)); });
  const std::string escaped = clean ? std::string() : escapeControls(text);
  std::lock_guard lock(streamMutex());
  writeTo(stdout, clean ? text : std::string_view(escaped));
}

void entry(std::string_view entry) {
  std::lock_guard lock(streamMutex());
  writeTo(stdout, entry);
}

void errorLine(std::string_view text) {
  std::lock_guard lock(streamMutex());
  writeTo(stderr, text);
}

void gatherOnThisThread(Poster post) {
  std::lock_guard lock(streamMutex());
  auto& g = gathering();
  g.writePending();
  g.thread = std::this_thread::get_id();
  g.post = std::move(post);
}

void stopGathering() {
  std::lock_guard lock(streamMutex());
  auto& g = gathering();
  g.writePending();
  g.post = nullptr;
}

}  // namespace tovra::log
