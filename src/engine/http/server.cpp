#include "engine/http/server.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <ctime>
#include <exception>
#include <limits>
#include <list>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "engine/codec/ascii_case.hpp"
#include "engine/http/log_format.hpp"
#include "engine/log/console.hpp"
#include "engine/log/error_entry.hpp"

namespace tovra::http {
namespace {

namespace bhttp = beast::http;
using tcp = asio::ip::tcp;
using HeadParser = bhttp::request_parser<bhttp::empty_body>;
using Head = bhttp::request<bhttp::empty_body>;

// A request this layer answers itself, with a plain-text reason.
struct Refusal {
  unsigned status;
  std::string_view text;
};
constexpr Refusal kBadRequest{400, "Bad Request"};
constexpr Refusal kHeadTooLarge{431, "Request Header Fields Too Large"};
constexpr Refusal kServerError{500, "Internal Server Error"};
constexpr Refusal kPayloadTooLarge{413, "Payload Too Large"};

// Why the body of a request could not be read: the refusal that answers the request and the
// reason its error entry gives, or no refusal when the connection broke and nobody can be
// answered.
struct BodyFailure {
  std::optional<Refusal> refusal;
  std::string reason;
};

// Socket reads of a request body: small bodies and those of unknown length take reads of the
// first size; a body announced larger takes reads of the second, so that a large print costs
// fewer system calls.
constexpr std::size_t kBodyRead = 64 * 1024;
constexpr std::size_t kLargeBodyRead = 1024 * 1024;

// A body that is not stored: the parser hands each piece of it, as it lies in the connection's
// read buffer, straight to the handler's sink.
struct SinkBody {
  using value_type = const BodySink*;

  class reader {
   public:
    template <bool isRequest, class Fields>
    reader(bhttp::header<isRequest, Fields>&, value_type& sink) : sink_(sink) {}

    void init(const boost::optional<std::uint64_t>&, boost::system::error_code& ec) { ec = {}; }

    template <class ConstBufferSequence>
    std::size_t put(const ConstBufferSequence& buffers, boost::system::error_code& ec) {
      std::size_t taken = 0;
      for (const auto piece : beast::buffers_range_ref(buffers)) {
        if (piece.size() == 0) continue;
        (*sink_)(std::string_view(static_cast<const char*>(piece.data()), piece.size()));
        taken += piece.size();
      }
      ec = {};
      return taken;
    }

    void finish(boost::system::error_code& ec) { ec = {}; }

   private:
    value_type& sink_;
  };
};
using BodyParser = bhttp::request_parser<SinkBody>;

constexpr std::string_view kPoweredBy = "Tovra print agent (Boost.Beast)";

// The HTTP date of the current second, formatted once per second.
const std::string& httpDate(std::chrono::system_clock::time_point time) {
  thread_local std::time_t cachedSecond = -1;
  thread_local std::string cachedText;
  const std::time_t t = std::chrono::system_clock::to_time_t(time);
  if (t != cachedSecond) {
    std::tm utc{};
#ifdef _WIN32
    gmtime_s(&utc, &t);
#else
    gmtime_r(&t, &utc);
#endif
    char text[64];
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &utc);
    cachedSecond = t;
    cachedText = text;
  }
  return cachedText;
}

// Beast's limit on the size of one field's name or value, plus two.
constexpr std::size_t kFieldSizeLimit = std::numeric_limits<std::uint16_t>::max();

// A field value without the blanks (spaces and tabs) around it, as Beast sends it.
std::string_view trimmedBlanks(std::string_view value) {
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
    value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
    value.remove_suffix(1);
  return value;
}

// The fields of an answer that this layer adds or replaces.
enum class OwnField { none, date, poweredBy, contentLength, transferEncoding, connection };

OwnField fieldOf(std::string_view name) {
  // The length tells them apart; one comparison then decides.
  const auto is = [&](std::string_view own) { return ascii::iequals(name, own); };
  switch (name.size()) {
    case 4:
      return is("Date") ? OwnField::date : OwnField::none;
    case 10:
      return is("Connection") ? OwnField::connection : OwnField::none;
    case 12:
      return is("X-Powered-By") ? OwnField::poweredBy : OwnField::none;
    case 14:
      return is("Content-Length") ? OwnField::contentLength : OwnField::none;
    case 17:
      return is("Transfer-Encoding") ? OwnField::transferEncoding : OwnField::none;
    default:
      return OwnField::none;
  }
}

// The fields of an answer's head, in the order they are written. Names and values are views of
// the answer's own text and of what this layer adds.
class HeadFields {
 public:
  struct Field {
    std::string_view name;
    std::string_view value;
  };

  void clear() { fields_.clear(); }
  void add(std::string_view name, std::string_view value) { fields_.push_back({name, value}); }

  auto begin() { return fields_.begin(); }
  auto end() { return fields_.end(); }
  auto begin() const { return fields_.begin(); }
  auto end() const { return fields_.end(); }

 private:
  std::vector<Field> fields_;
};

bool allowsBody(unsigned status) {
  return status >= 200 && status != 204 && status != 304;
}

// Network outcomes that simply end a connection, without an entry in the error log.
bool endsQuietly(const boost::system::error_code& ec) {
  return ec == bhttp::error::end_of_stream || ec == beast::error::timeout ||
         ec == asio::error::eof || ec == asio::error::operation_aborted ||
         ec == asio::error::connection_reset || ec == asio::error::broken_pipe ||
         ec == asio::error::bad_descriptor || ec == bhttp::error::partial_message;
}

// The completion of a coroutine that the server spawns: a failure that escaped it becomes an error
// entry.
auto logFailure(Clock clock) {
  return [clock = std::move(clock)](std::exception_ptr failure) {
    if (!failure) return;
    try {
      std::rethrow_exception(failure);
    } catch (const std::exception& error) {
      log::errorLine(log::errorEntry(clock.now(), {"Asynchronous error", error.what()}));
    }
  };
}

}  // namespace

// The open connections of a server: those busy with a request, and the idle ones in the order they
// became idle. Every step is O(1), whatever the number of connections, and the accept loop waits
// here while the bound leaves no room.
class Server::Connections {
 public:
  using Place = std::list<Connection*>::iterator;

  Connections(asio::any_io_executor executor, std::size_t limit)
      : roomMade_(std::move(executor)), limit_(std::max<std::size_t>(limit, 1)) {}

  Place add(Connection* connection) {
    busy_.push_back(connection);
    return std::prev(busy_.end());
  }
  void remove(Place place, bool idle) {
    (idle ? idle_ : busy_).erase(place);
    roomMade_.cancel();
  }
  void setIdle(Place place, bool idle) {
    if (idle) {
      idle_.splice(idle_.end(), busy_, place);
      roomMade_.cancel();
    } else {
      busy_.splice(busy_.end(), idle_, place);
    }
  }

  // Returns once the bound leaves room for one more connection or one that could be closed for
  // it: at the bound with every connection busy, new connections wait in the listen backlog.
  asio::awaitable<void> waitUntilAcceptable() {
    while (!stopped_ && open() >= limit_ && idle_.empty())
      co_await waitForChange();
  }

  // Makes room for a connection just accepted: the connection idle longest is closed when the
  // bound is reached, or, when all are busy, this waits until one ends or turns idle.
  asio::awaitable<void> makeRoom() {
    while (!stopped_ && open() >= limit_) {
      if (!idle_.empty())
        closeIdlest();
      else
        co_await waitForChange();
    }
  }

  void closeAll();
  std::size_t open() const { return busy_.size() + idle_.size(); }

 private:
  void closeIdlest();

  // A wait that ends when a connection closes or turns idle, or when the server stops.
  asio::awaitable<void> waitForChange() {
    roomMade_.expires_at(std::chrono::steady_clock::time_point::max());
    co_await roomMade_.async_wait(awaitAsTuple);
  }

  std::list<Connection*> busy_;
  std::list<Connection*> idle_;
  asio::steady_timer roomMade_;
  std::size_t limit_;
  bool stopped_ = false;
};

class Server::Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(tcp::socket socket, std::shared_ptr<Connections> connections,
             std::shared_ptr<const Handler> handler, ServerLimits limits, Clock clock)
      : socket_(std::move(socket)),
        watchdog_(socket_.get_executor()),
        connections_(std::move(connections)),
        handler_(std::move(handler)),
        limits_(limits),
        clock_(std::move(clock)) {
    // The watchdog looks at the deadline at least this often, so that a deadline is missed by at
    // most a quarter of the shortest limit.
    tick_ = std::max<std::chrono::steady_clock::duration>(
        std::chrono::milliseconds(10),
        std::min({limits_.headTimeout, limits_.idleTimeout, limits_.transferTimeout}) / 4);
    place_ = connections_->add(this);
  }

  ~Connection() { close(); }

  asio::awaitable<void> run() {
    auto self = shared_from_this();
    arm(limits_.headTimeout);
    watch();
    // Whatever happens on this connection ends here, with an error entry, and never reaches the
    // other connections or the loop.
    try {
      co_await serve();
    } catch (const std::exception& error) {
      writeErrorEntry({"Asynchronous error", error.what()});
    } catch (...) {
      writeErrorEntry({"Asynchronous error", "unknown failure"});
    }
    close();
  }

  void close() {
    if (closed_) return;
    closed_ = true;
    connections_->remove(place_, idle_);
    boost::system::error_code ignored;
    watchdog_.cancel();
    streamStop_.emit(asio::cancellation_type::terminal);
    socket_.shutdown(tcp::socket::shutdown_both, ignored);
    socket_.close(ignored);
  }

 private:
  // Reads, handles and answers the requests of the connection one after another, until one of
  // them or the client ends it. The steps of one request are written out here rather than called
  // as coroutines of their own, each of which would allocate a frame for every request: the waits
  // on the socket and on the handler stay in this loop, and the steps between them are the plain
  // functions that follow it, in the order they run.
  asio::awaitable<void> serve() {
    for (bool first = true; !closed_; first = false) {
      if (buffer_.size() == 0) {
        // Idle: wait for the first byte of the next request. An idle connection is the first to
        // be closed when the server is at its bound of connections.
        arm(first ? limits_.headTimeout : limits_.idleTimeout);
        setIdle(true);
        auto [ec, n] = co_await socket_.async_read_some(buffer_.prepare(4096), awaitAsTuple);
        setIdle(false);
        if (ec) co_return;
        buffer_.commit(n);
      }

      // Read until the parser has the whole head. The head of a pipelined request is often in the
      // buffer already and is parsed without a read.
      auto& head = startHead();
      boost::system::error_code readError;
      while (!headFromBuffer(head, readError)) {
        auto [ec, n] =
            co_await socket_.async_read_some(buffer_.prepare(headReadSize()), awaitAsTuple);
        if (ec) {
          readError = headReadError(head, ec);
          break;
        }
        buffer_.commit(n);
      }
      if (readError) {
        if (!endsQuietly(readError)) co_await refuse(refusalOfHead(readError), 11, false);
        co_return;
      }

      const bool isHead = head.get().method_string() == "HEAD";
      if (auto refusal = startRequest(head)) {
        co_await refuse(*refusal, version_, isHead);
        co_return;
      }
      Answer answer;
      try {
        answer = co_await (*handler_)(*request_);
      } catch (const std::exception& error) {
        answer = handlerFailure(error);
      }
      endRequest(answer);
      if (closed_) co_return;

      // A streamed body cannot be framed for an HTTP/1.0 client: the end of the connection ends it.
      const bool streams = answer.stream && !isHead && allowsBody(answer.status);
      if (answer.stream && version_ == 10) keepAlive_ = false;

      // The answer goes out in one write when the socket takes it whole.
      const auto buffers = answerBytes(answer, version_, isHead, keepAlive_);
      arm(limits_.transferTimeout);
      auto [writeError, sent] = co_await socket_.async_write_some(buffers, awaitAsTuple);
      if (!writeError && sent < asio::buffer_size(buffers))
        writeError = co_await writeRest(buffers, sent);
      if (!writeError && streams) writeError = co_await sendStream(answer.stream);
      if (writeError || !keepAlive_) co_return;
    }
  }

  // A fresh parser for the next head, and the head's deadline.
  HeadParser& startHead() {
    auto& head = head_.emplace();
    head.header_limit(static_cast<std::uint32_t>(limits_.headLimit));
    // The body's size is judged only when a handler reads it (see readBody).
    head.body_limit(std::numeric_limits<std::uint64_t>::max());
    arm(limits_.headTimeout);
    return head;
  }

  // Parses what the read buffer holds of the head. True when reading stops: the head is complete,
  // or `error` says why it is not.
  bool headFromBuffer(HeadParser& head, boost::system::error_code& error) {
    if (buffer_.size() == 0) return false;
    buffer_.consume(head.put(buffer_.data(), error));
    if (!error && head.is_header_done()) return true;
    if (error != bhttp::error::need_more) return true;
    error = {};
    return false;
  }

  // A read of the head takes the room the buffer has, within bounds.
  std::size_t headReadSize() const {
    return std::clamp<std::size_t>(buffer_.capacity() - buffer_.size(), 4096, kBodyRead);
  }

  // The error that a failed read leaves the head with. The client's end of the stream, before or
  // inside a head, ends the connection quietly.
  static boost::system::error_code headReadError(const HeadParser& head,
                                                 const boost::system::error_code& ec) {
    if (ec == asio::error::eof)
      return head.got_some() ? bhttp::error::partial_message : bhttp::error::end_of_stream;
    return ec;
  }

  // A head that could not be read: its error entry, and the answer that refuses it.
  Refusal refusalOfHead(const boost::system::error_code& error) {
    writeErrorEntry({"Error parsing request.", error.message()});
    return error == bhttp::error::header_limit ? kHeadTooLarge : kBadRequest;
  }

  // The head is complete: what the connection keeps of it while it serves the request, and the
  // request as handlers see it. The handlers take the time they need; only reading the body and
  // writing the answer have deadlines again. A head that makes no request gets its refusal.
  std::optional<Refusal> startRequest(const HeadParser& head) {
    disarm();
    const auto& message = head.get();
    version_ = message.version();
    keepAlive_ = message.keep_alive();
    bodyRead_ = false;
    bodyFailure_.reset();
    expectsContinue_ =
        version_ >= 11 && ascii::iequals(message[bhttp::field::expect], "100-continue");
    if (auto refusal = refusalOfTransferCoding(head)) return refusal;
    return makeRequest(message);
  }

  // A transfer coding other than chunked at the end leaves the body's length unknown; taking it as
  // "no body" would read the body as the next request. Such a head is refused, with an entry.
  std::optional<Refusal> refusalOfTransferCoding(const HeadParser& head) {
    const auto& message = head.get();
    if (message.count(bhttp::field::transfer_encoding) == 0 || head.chunked()) return std::nullopt;
    writeErrorEntry(
        {"Error parsing request.", "The last transfer coding is not chunked: " +
                                       std::string(message[bhttp::field::transfer_encoding])});
    return kBadRequest;
  }

  // The request as handlers see it: its fields with repeats joined, and a body that is read only
  // when a handler asks for it. A target that makes no request is refused, with an entry.
  std::optional<Refusal> makeRequest(const Head& message) {
    std::vector<Headers::Field> fields;
    fields.reserve(16);
    for (const auto& field : message)
      fields.emplace_back(field.name_string(), field.value());
    Headers headers = Headers::joinRepeats(std::move(fields));

    request_.reset();
    try {
      request_.emplace(Request::fromTarget(
          std::string(message.method_string()), message.target(), std::move(headers),
          Request::BodyStream([this](const BodySink& sink) { return readBody(sink); })));
      request_->setDepartureWatch(
          [this](std::function<void()> onLeft) { watchDeparture(std::move(onLeft)); });
    } catch (const BadTarget& error) {
      writeErrorEntry({"Error parsing request.", error.what()});
      return kBadRequest;
    } catch (const std::exception& error) {
      writeErrorEntry({"Error parsing request.", error.what()});
      return kServerError;
    }
    return std::nullopt;
  }

  // A handler that threw: its entry (a body that could not be read has its own, see endRequest)
  // and a 500.
  Answer handlerFailure(const std::exception& error) {
    if (!bodyFailure_) {
      writeErrorEntry({request_->method() + " " + loggedTarget(request_->pathAndQuery()),
                       "Error thrown by handler.", error.what()});
    }
    return Answer::text(500, "Internal Server Error", "text/plain");
  }

  // The request is done with. What became of its body settles the answer and the connection:
  // whatever the handler made of a body that could not be read (too large, malformed, cut off),
  // the request gets this layer's answer, or none when the connection broke, and the rest of the
  // body is never read. A body that nobody read is not drained: the connection ends after this
  // answer.
  void endRequest(Answer& answer) {
    if (bodyFailure_) {
      keepAlive_ = false;
      if (bodyFailure_->refusal) {
        writeErrorEntry({request_->method() + " " + loggedTarget(request_->pathAndQuery()),
                         bodyFailure_->reason});
        answer = Answer::text(bodyFailure_->refusal->status,
                              std::string(bodyFailure_->refusal->text), "text/plain");
      } else {
        close();
      }
    }
    if (!bodyRead_ && !head_->is_done()) keepAlive_ = false;
    request_.reset();
    // A departure watch ends with its request: left waiting on the socket, it would take the
    // readiness of the next request's bytes, and the read of that request would never complete.
    if (watchingDeparture_) {
      watchingDeparture_ = false;
      boost::system::error_code ignored;
      socket_.cancel(ignored);
    }
  }

  // Passes the body of the current request to the handler's sink piece by piece as it arrives;
  // it is never held here.
  asio::awaitable<void> readBody(const BodySink& sink) {
    bodyRead_ = true;
    struct Disarm {
      Connection* connection;
      ~Disarm() { connection->disarm(); }
    } disarmWhenDone{this};
    auto& head = *head_;
    if (head.is_done()) co_return;
    if (auto announced = head.content_length(); announced && *announced > limits_.bodyLimit)
      throw bodyTooLarge();
    // A client that asked may now send the body.
    if (expectsContinue_) co_await sendInterimContinue(version_);

    const std::size_t readSize = bodyReadSize(head);
    BodyParser body(std::move(head));
    body.body_limit(limits_.bodyLimit);
    body.eager(true);
    body.get().body() = &sink;
    while (!bodyFromBuffer(body)) {
      arm(limits_.transferTimeout);
      auto [ec, n] = co_await socket_.async_read_some(buffer_.prepare(readSize), awaitAsTuple);
      if (ec == asio::error::eof) {
        ec = endOfBody(body);
        if (!ec) break;
      }
      if (ec) bodyReadFailed(ec);
      buffer_.commit(n);
    }
    // A large body leaves a large read buffer behind; the connection keeps a small one.
    if (buffer_.capacity() > kBodyRead) buffer_.shrink_to_fit();
  }

  static std::size_t bodyReadSize(const HeadParser& head) {
    const auto announced = head.content_length();
    return announced && *announced > kBodyRead ? kLargeBodyRead : kBodyRead;
  }

  // Hands what the read buffer holds of the body to the parser, and so to the sink. True when the
  // body is complete.
  //
  // The parser takes every byte of chunk data at once, but holds back a chunk line or the trailer
  // until its end has arrived; what stays in the buffer is that line. Beast sets it no bound, so
  // the bound is kept here: a client that never ends the line is not buffered without end.
  bool bodyFromBuffer(BodyParser& body) {
    if (buffer_.size() == 0) return false;
    boost::system::error_code ec;
    try {
      buffer_.consume(body.put(buffer_.data(), ec));
    } catch (const std::length_error&) {
      // A trailer that arrived whole with a field longer than the parser stores (its name or value
      // over 65533 bytes): the parser throws where it would keep the field.
      throw bodyMalformed("a field of the body's trailer is longer than 65533 bytes");
    }
    if (ec == bhttp::error::body_limit) throw bodyTooLarge();
    if (ec && ec != bhttp::error::need_more) bodyReadFailed(ec);
    if (body.is_done()) return true;
    if (buffer_.size() > limits_.chunkFramingLimit) {
      throw bodyMalformed("a chunk line or the trailer of the body is longer than " +
                          std::to_string(limits_.chunkFramingLimit) + " bytes");
    }
    return false;
  }

  // The client ended its side: a body that is not complete by now never will be. No error when
  // the end completes the body.
  static boost::system::error_code endOfBody(BodyParser& body) {
    boost::system::error_code ec;
    body.put_eof(ec);
    if (!ec && !body.is_done()) ec = bhttp::error::partial_message;
    return ec;
  }

  // The failure of a body larger than the limit; endRequest answers it.
  BodyTooLarge bodyTooLarge() {
    bodyFailure_ =
        BodyFailure{kPayloadTooLarge, "Payload Too Large: the request body is larger than " +
                                          std::to_string(limits_.bodyLimit) + " bytes."};
    return BodyTooLarge("The request body is larger than " + std::to_string(limits_.bodyLimit) +
                        " bytes");
  }

  // The failure of a body that breaks the chunked coding; endRequest answers it.
  boost::system::system_error bodyMalformed(const std::string& reason) {
    bodyFailure_ = BodyFailure{kBadRequest, "Error parsing request.\n" + reason};
    return boost::system::system_error(bhttp::error::bad_chunk,
                                       "Reading the request body failed: " + reason);
  }

  // A read of the body failed. A body the client ended early or framed wrongly is refused; one
  // whose connection broke (reset, deadline) ends the connection without an answer.
  [[noreturn]] void bodyReadFailed(const boost::system::error_code& ec) {
    if (ec == bhttp::error::partial_message || !endsQuietly(ec)) throw bodyMalformed(ec.message());
    bodyFailure_ = BodyFailure{std::nullopt, {}};
    throw boost::system::system_error(ec, "Reading the request body failed");
  }

  // Answers with the refusal; the connection then ends.
  asio::awaitable<void> refuse(Refusal refusal, unsigned version, bool isHead) {
    co_await send(Answer::text(refusal.status, std::string(refusal.text), "text/plain"), version,
                  isHead, false);
  }

  asio::awaitable<void> sendInterimContinue(unsigned version) {
    bhttp::response<bhttp::empty_body> interim{bhttp::status::continue_, version};
    arm(limits_.transferTimeout);
    co_await bhttp::async_write(socket_, interim, awaitAsTuple);
  }

  // Writes the answer. Returns whether the connection stays open.
  asio::awaitable<bool> send(Answer answer, unsigned version, bool isHead, bool keepAlive) {
    const auto buffers = answerBytes(answer, version, isHead, keepAlive);
    arm(limits_.transferTimeout);
    auto [ec, sent] = co_await socket_.async_write_some(buffers, awaitAsTuple);
    if (!ec && sent < asio::buffer_size(buffers)) ec = co_await writeRest(buffers, sent);
    co_return !ec && keepAlive;
  }

  // Runs a streamed answer's body to its end, then ends its framing. The stream is spawned with a
  // cancellation slot that close() signals, so that a deadline or the server's stop ends its waits
  // as well as its writes.
  asio::awaitable<boost::system::error_code> sendStream(const BodyStream& stream) {
    class ChunkWriter : public BodyWriter {
     public:
      explicit ChunkWriter(Connection& connection) : connection_(connection) {}
      asio::awaitable<bool> write(std::string_view piece) override {
        return connection_.writeChunk(piece);
      }

     private:
      Connection& connection_;
    };
    ChunkWriter writer(*this);
    auto [failure] =
        co_await asio::co_spawn(socket_.get_executor(), stream(writer),
                                asio::bind_cancellation_slot(streamStop_.slot(), awaitAsTuple));
    if (closed_) co_return asio::error::operation_aborted;
    if (failure) {
      // The head is sent: nobody can be told but the log, and the cut-off body ends the connection.
      try {
        std::rethrow_exception(failure);
      } catch (const std::exception& error) {
        writeErrorEntry({request_->method() + " " + loggedTarget(request_->pathAndQuery()),
                         "Error thrown by the answer's stream.", error.what()});
      } catch (...) {
        writeErrorEntry({request_->method() + " " + loggedTarget(request_->pathAndQuery()),
                         "Error thrown by the answer's stream."});
      }
      co_return asio::error::operation_aborted;
    }
    if (version_ == 10) co_return boost::system::error_code{};
    arm(limits_.transferTimeout);
    auto [ec, n] = co_await asio::async_write(socket_, asio::buffer("0\r\n\r\n", 5), awaitAsTuple);
    co_return ec;
  }

  // One piece of a streamed body, as a chunk (HTTP/1.0: as it is). The next piece must begin
  // within the transfer timeout too.
  asio::awaitable<bool> writeChunk(std::string_view piece) {
    if (closed_) co_return false;
    if (piece.empty()) co_return true;
    std::array<char, 20> size{};
    auto end = std::to_chars(size.data(), size.data() + size.size() - 2, piece.size(), 16).ptr;
    *end++ = '\r';
    *end++ = '\n';
    const bool framed = version_ != 10;
    const std::array<asio::const_buffer, 3> buffers{
        framed ? asio::buffer(size.data(), static_cast<std::size_t>(end - size.data()))
               : asio::const_buffer(),
        asio::buffer(piece.data(), piece.size()),
        framed ? asio::buffer("\r\n", 2) : asio::const_buffer()};
    arm(limits_.transferTimeout);
    auto [ec, n] = co_await asio::async_write(socket_, buffers, awaitAsTuple);
    arm(limits_.transferTimeout);
    co_return !ec && !closed_;
  }

  // Writes what a first write of an answer left.
  asio::awaitable<boost::system::error_code> writeRest(
      const std::array<asio::const_buffer, 2>& buffers, std::size_t sent) {
    beast::buffers_suffix<std::array<asio::const_buffer, 2>> rest(buffers);
    rest.consume(sent);
    auto [ec, n] = co_await asio::async_write(socket_, rest, awaitAsTuple);
    co_return ec;
  }

  // The bytes of the answer: its head, then its body (none for HEAD).
  //
  // The head is written here rather than by Beast's serializer, byte for byte as that one writes
  // it: the answer's fields in order, then those this layer adds, where setting a field removes
  // any of the same name and appends it at the end, values without surrounding blanks.
  std::array<asio::const_buffer, 2> answerBytes(Answer& answer, unsigned version, bool isHead,
                                                bool keepAlive) {
    collectHeadFields(answer, version, keepAlive);
    writeHead(answer.status, version);
    return {asio::buffer(headText_), isHead ? asio::const_buffer() : asio::buffer(answer.body)};
  }

  // The answer's fields and those this layer adds; an answer whose status allows no body loses it.
  // Date and X-Powered-By are added when the answer has none. The framing fields are this layer's:
  // one it sets replaces the answer's own and goes at the end, after Date and X-Powered-By, in the
  // order Transfer-Encoding or Content-Length, then Connection.
  void collectHeadFields(Answer& answer, unsigned version, bool keepAlive) {
    const bool withBody = allowsBody(answer.status);
    const bool streamed = answer.stream && withBody;
    if (answer.stream || !withBody) answer.body.clear();
    const bool chunked = streamed && version != 10;
    const bool setsConnection = !keepAlive || version == 10;
    // The length always matches the bytes sent; an empty body may carry the length of the body a
    // HEAD answer left out.
    const bool mayKeepLength = withBody && !streamed && answer.body.empty();

    auto& fields = headFields_;
    fields.clear();
    bool hasDate = false;
    bool hasPoweredBy = false;
    bool keptLength = false;
    for (const auto& [nameText, value] : answer.headers) {
      const std::string_view name = nameText;
      switch (fieldOf(name)) {
        case OwnField::date:
          hasDate = true;
          break;
        case OwnField::poweredBy:
          hasPoweredBy = true;
          break;
        case OwnField::contentLength:
          if (!mayKeepLength) continue;
          keptLength = true;
          break;
        case OwnField::transferEncoding:
          if (chunked) continue;
          break;
        case OwnField::connection:
          if (setsConnection) continue;
          break;
        case OwnField::none:
          break;
      }
      fields.add(name, value);
    }
    if (!hasDate) fields.add("Date", httpDate(clock_.now()));
    if (!hasPoweredBy) fields.add("X-Powered-By", kPoweredBy);
    if (chunked) {
      fields.add("Transfer-Encoding", "chunked");
    } else if (withBody && !streamed && !keptLength) {
      auto& text = contentLength_;
      const auto end = std::to_chars(text.data(), text.data() + text.size(), answer.body.size());
      fields.add("Content-Length",
                 std::string_view(text.data(), static_cast<std::size_t>(end.ptr - text.data())));
    }
    if (!keepAlive)
      fields.add("Connection", "close");
    else if (version == 10)
      fields.add("Connection", "keep-alive");
  }

  // The status line and the collected fields.
  void writeHead(unsigned status, unsigned version) {
    using namespace std::string_view_literals;
    const std::string_view reason = bhttp::obsolete_reason(static_cast<bhttp::status>(status));
    // The size first, then the bytes in place: one pass of copies, no growing on the way.
    std::size_t size = "HTTP/1.1 200 "sv.size() + reason.size() + 2 + 2;
    for (auto& field : headFields_) {
      if (field.name.size() + 2 > kFieldSizeLimit) throw std::length_error("field name too large");
      if (field.value.size() + 2 > kFieldSizeLimit)
        throw std::length_error("field value too large");
      field.value = trimmedBlanks(field.value);
      size += field.name.size() + 2 + field.value.size() + 2;
    }
    auto& head = headText_;
    head.resize(size);
    char* out = head.data();
    const auto put = [&out](std::string_view text) {
      std::memcpy(out, text.data(), text.size());
      out += text.size();
    };
    put(version == 10 ? "HTTP/1.0 "sv : "HTTP/1.1 "sv);
    *out++ = static_cast<char>('0' + status / 100 % 10);
    *out++ = static_cast<char>('0' + status / 10 % 10);
    *out++ = static_cast<char>('0' + status % 10);
    *out++ = ' ';
    put(reason);
    put("\r\n"sv);
    for (const auto& field : headFields_) {
      put(field.name);
      put(": "sv);
      put(field.value);
      put("\r\n"sv);
    }
    put("\r\n"sv);
  }

  // Calls `onLeft` when the socket turns readable with the end of the stream or an error: the
  // client has gone. Bytes of a further request mean it is still there, and the watch ends.
  void watchDeparture(std::function<void()> onLeft) {
    watchingDeparture_ = true;
    socket_.async_wait(tcp::socket::wait_read, [weak = weak_from_this(),
                                                onLeft = std::move(onLeft)](
                                                   const boost::system::error_code& ec) {
      auto self = weak.lock();
      if (!self || self->closed_ || ec == asio::error::operation_aborted) return;
      if (!ec) {
        char byte;
        boost::system::error_code peekError;
        const auto n =
            self->socket_.receive(asio::buffer(&byte, 1), tcp::socket::message_peek, peekError);
        if (n > 0 || peekError == asio::error::would_block || peekError == asio::error::try_again)
          return;
      }
      onLeft();
    });
  }

  void setIdle(bool idle) {
    if (closed_ || idle == idle_) return;
    connections_->setIdle(place_, idle);
    idle_ = idle;
  }

  void writeErrorEntry(std::initializer_list<std::string_view> lines) {
    log::errorLine(log::errorEntry(clock_.now(), lines));
  }

  // The next read or write must be done within `limit`. One watchdog per connection looks at the
  // deadline now and then, rather than a timer started and cancelled around every operation.
  void arm(std::chrono::steady_clock::duration limit) {
    deadline_ = std::chrono::steady_clock::now() + limit;
  }

  void disarm() { deadline_ = std::chrono::steady_clock::time_point::max(); }

  void watch() {
    watchdog_.expires_at(std::min(deadline_, std::chrono::steady_clock::now() + tick_));
    watchdog_.async_wait([self = shared_from_this()](const boost::system::error_code& ec) {
      if (ec || self->closed_) return;
      // An operation past its deadline is cut off by closing the socket; it then ends quietly.
      if (std::chrono::steady_clock::now() >= self->deadline_)
        self->close();
      else
        self->watch();
    });
  }

  // The server's sockets keep Asio's own executor type, and their waits name their completion
  // (awaitAsTuple). A socket with a default completion (TcpSocket) has an executor type of its
  // own, for which Asio 1.81 takes work on the loop and dispatches through the executor at every
  // read and write: some 4% more instructions per small request.
  tcp::socket socket_;
  asio::steady_timer watchdog_;
  // Ends the streamed body being sent, when there is one (see sendStream).
  asio::cancellation_signal streamStop_;
  std::chrono::steady_clock::time_point deadline_;
  std::chrono::steady_clock::duration tick_;
  beast::flat_buffer buffer_;
  std::shared_ptr<Connections> connections_;
  // This connection's place among the server's connections, and whether it is idle there.
  std::list<Connection*>::iterator place_;
  bool idle_ = false;
  // The request being served.
  std::optional<HeadParser> head_;
  std::optional<Request> request_;
  unsigned version_ = 11;
  bool keepAlive_ = false;
  bool expectsContinue_ = false;
  bool bodyRead_ = false;
  std::optional<BodyFailure> bodyFailure_;
  // Reused by every answer of the connection.
  HeadFields headFields_;
  std::array<char, 24> contentLength_{};
  std::string headText_;
  std::shared_ptr<const Handler> handler_;
  ServerLimits limits_;
  Clock clock_;
  bool closed_ = false;
  bool watchingDeparture_ = false;
};

void Server::Connections::closeIdlest() {
  idle_.front()->close();
}

void Server::Connections::closeAll() {
  stopped_ = true;
  roomMade_.cancel();
  while (!idle_.empty())
    idle_.front()->close();
  while (!busy_.empty())
    busy_.front()->close();
}

Server::Server(asio::any_io_executor executor, const std::string& address, unsigned short port,
               Handler handler, ServerLimits limits, Clock clock)
    : acceptor_(executor),
      limits_(limits),
      clock_(std::move(clock)),
      connections_(std::make_shared<Connections>(executor, limits.connectionLimit)) {
  handler_ = std::make_shared<const Handler>(std::move(handler));
  const tcp::endpoint endpoint(asio::ip::make_address(address), port);
  acceptor_.open(endpoint.protocol());
#ifdef _WIN32
  // On Windows SO_REUSEADDR would let another program bind the same port and take over the
  // agent's connections; the port is held exclusively instead.
  acceptor_.set_option(asio::detail::socket_option::boolean<SOL_SOCKET, SO_EXCLUSIVEADDRUSE>(true));
#else
  acceptor_.set_option(asio::socket_base::reuse_address(true));
#endif
  acceptor_.bind(endpoint);
  acceptor_.listen(asio::socket_base::max_listen_connections);
  port_ = acceptor_.local_endpoint().port();
}

Server::~Server() {
  stop();
}

void Server::start() {
  // Log lines of this loop are gathered and written once per turn of the loop.
  log::gatherOnThisThread([executor = acceptor_.get_executor()](std::function<void()> task) {
    asio::post(executor, std::move(task));
  });
  asio::co_spawn(acceptor_.get_executor(), acceptLoop(), logFailure(clock_));
}

void Server::stop() {
  if (stopped_) return;
  stopped_ = true;
  log::stopGathering();
  boost::system::error_code ignored;
  acceptor_.close(ignored);
  connections_->closeAll();
}

asio::awaitable<void> Server::acceptLoop() {
  auto self = shared_from_this();
  SteadyTimer backoff(acceptor_.get_executor());
  while (!stopped_) {
    co_await connections_->waitUntilAcceptable();
    if (stopped_) co_return;
    auto [ec, socket] = co_await acceptor_.async_accept(awaitAsTuple);
    if (stopped_) co_return;
    if (ec) {
      // Out of descriptors or a transient network failure: log it, pause briefly, keep serving.
      logAcceptFailure(ec);
      backoff.expires_after(std::chrono::milliseconds(100));
      co_await backoff.async_wait();
      continue;
    }
    co_await connections_->makeRoom();
    if (stopped_) co_return;
    boost::system::error_code ignored;
    socket.set_option(tcp::no_delay(true), ignored);
    auto connection =
        std::make_shared<Connection>(std::move(socket), connections_, handler_, limits_, clock_);
    asio::co_spawn(acceptor_.get_executor(), connection->run(), logFailure(clock_));
  }
}

void Server::logAcceptFailure(const boost::system::error_code& ec) {
  // Out of descriptors, every accept fails until one is given back; one entry a minute says so.
  const bool outOfDescriptors =
      ec == asio::error::no_descriptors || ec == boost::system::errc::too_many_files_open_in_system;
  if (outOfDescriptors) {
    const auto now = std::chrono::steady_clock::now();
    if (descriptorsLastLogged_ && now - *descriptorsLastLogged_ < std::chrono::minutes(1)) return;
    descriptorsLastLogged_ = now;
  }
  log::errorLine(log::errorEntry(clock_.now(), {"Asynchronous error", ec.message()}));
}

}  // namespace tovra::http
