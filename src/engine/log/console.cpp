#include "engine/log/console.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "engine/codec/escape.hpp"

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
  // Number of the latest posted task, by which a dropped task tells whether the waiting lines are
  // still its own.
  std::uint64_t tasks = 0;

  ~Gathering() { writePending(); }

  void writePending() {
    // Cleared first, so the next gathered line posts a new task.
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
  // A task that has run also ends here, since its write cleared the flag. If task 1's lines went
  // out early and task 2 is scheduled, dropping task 1 changes nothing.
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
      // The deleter runs even for a null pointer, once, when the last copy of the task is
      // destroyed.
      std::shared_ptr<void> dropped(nullptr, [task](void*) { writeDropped(task); });
      g.post([dropped = std::move(dropped)] { writeGathered(); });
    }
    return;
  }
  g.writePending();
  // Text and line break go out in a single fwrite.
  std::string buffer;
  buffer.reserve(text.size() + 1);
  buffer.append(text);
  buffer.push_back('\n');
  std::fwrite(buffer.data(), 1, buffer.size(), stream);
  std::fflush(stream);
}

// Bytes from 0x80 up do not count, so UTF-8 text passes unchanged.
bool isControl(unsigned char c) {
  return c < 0x20 || c == 0x7f;
}

// The length of the UTF-8 form at `at` when it is a control character outside ASCII: C1 controls
// (U+0080 to U+009F, U+009B starts a terminal sequence like ESC [), the marks and overrides that
// turn text direction (U+061C, U+200E, U+200F, U+202A to U+202E, U+2066 to U+2069) and the line
// and paragraph separators (U+2028, U+2029); 0 for anything else.
std::size_t unicodeControlAt(std::string_view text, std::size_t at, char32_t& code) {
  const auto byte = [&](std::size_t i) {
    return at + i < text.size() ? static_cast<unsigned char>(text[at + i]) : 0u;
  };
  if (byte(0) == 0xc2 && byte(1) >= 0x80 && byte(1) <= 0x9f) {
    code = byte(1);
    return 2;
  }
  if (byte(0) == 0xd8 && byte(1) == 0x9c) {
    code = 0x61c;
    return 2;
  }
  if (byte(0) == 0xe2 && (byte(1) == 0x80 || byte(1) == 0x81) && byte(2) >= 0x80 &&
      byte(2) <= 0xbf) {
    code = 0x2000 + ((byte(1) & 0x3f) << 6) + (byte(2) & 0x3f);
    if (code == 0x200e || code == 0x200f || (code >= 0x2028 && code <= 0x202e) ||
        (code >= 0x2066 && code <= 0x2069))
      return 3;
  }
  return 0;
}

}  // namespace

std::string escapeControls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char ch = text[at];
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 0x80) {
      char32_t code = 0;
      if (const std::size_t size = unicodeControlAt(text, at, code)) {
        out += "\\u";
        escape::appendHex(out, static_cast<std::uint32_t>(code), 4);
        at += size - 1;
      } else {
        out.push_back(ch);
      }
      continue;
    }
    if (!isControl(c)) {
      out.push_back(ch);
      continue;
    }
    if (const char* blank = escape::ofBlank(c)) {
      out += blank;
    } else {
      out += "\\x";
      escape::appendHex(out, c, 2);
    }
  }
  return out;
}

void line(std::string_view text) {
  // Plain ASCII needs no look at what follows; anything else goes through the escaping.
  const bool clean = std::none_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return isControl(byte) || byte >= 0x80;
  });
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
  // Lines of the previous gathering must go out before its thread and poster are replaced.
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
