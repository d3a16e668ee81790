/*
 * Drives a PageWriter over a real Unix socket pair with small buffers, so that frames can be
 * written at once, left waiting in the writer's queue or abandoned. A test sends frames at one end
 * and reads raw WebSocket bytes back from the other to check payload and order. When the socket
 * fills, the writer asks for a flush through its first hook, which a test either counts or passes
 * to a Flusher thread that repeats flush() until nothing waits. The second hook reports that the
 * queue has overflowed.
 */
#include "shell/loopback/page_writer.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/error.hpp>
#include <gtest/gtest.h>

namespace brimvale {
namespace {

using Kind = OutgoingFrame::Kind;

// A connected socket pair with a small send buffer, so the writer's side
// fills after a few kilobytes; the peer end is read frame by frame.
class SocketPair {
 public:
  SocketPair() {
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds_), 0);
    int size = 4096;
    setsockopt(fds_[0], SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    setsockopt(fds_[1], SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
  }
  ~SocketPair() {
    close(fds_[0]);
    close(fds_[1]);
  }
  int writer_fd() const { return fds_[0]; }

  // The next n bytes from the peer end.
  std::string read_bytes(std::size_t n) {
    // A stream socket may hand over fewer bytes than asked for, so the loop goes on until n have
    // arrived. It blocks while the peer sends nothing; on end of stream or an error it returns the
    // short part, which then fails the caller's comparison.
    std::string out(n, '\0');
    std::size_t got = 0;
    while (got < n) {
      const ssize_t r = ::read(fds_[1], out.data() + got, n - got);
      if (r <= 0) return out.substr(0, got);
      got += static_cast<std::size_t>(r);
    }
    return out;
  }
  // The payload of the next frame, which must be an unmasked text frame.
  std::string read_frame() {
    const std::string head = read_bytes(2);
    EXPECT_EQ(static_cast<unsigned char>(head[0]), 0x81u);
    std::uint64_t length = static_cast<unsigned char>(head[1]);
    // A second byte below 126 is the length itself; 126 and 127 announce 2 or 8 more length bytes,
    // highest first. A 200-byte payload arrives as 0x81, 126, 0x00, 0xC8, and the loop below makes
    // (0 << 8) | 200 = 200 of it.
    const std::size_t extra = length == 126 ? 2 : length == 127 ? 8 : 0;
    if (extra) {
      length = 0;
      for (char c : read_bytes(extra)) length = (length << 8) | static_cast<unsigned char>(c);
    }
    return read_bytes(length);
  }
  bool peer_has_data() {
    // The zero timeout makes this a glance at the socket, not a wait, so the answer is final only
    // once the writing side has finished.
    pollfd p{fds_[1], POLLIN, 0};
    return poll(&p, 1, 0) == 1;
  }

 private:
  int fds_[2];
};

// Stands in for the io thread: flushes whenever the writer asks, waiting for
// the socket to drain in between.
class Flusher {
 public:
  // The thread starts in the initializer list and uses the mutex, condition and counters at once.
  // Members are built in declaration order, so thread_ has to stay the last one.
  explicit Flusher(PageWriter& writer, int fd) : writer_(writer), fd_(fd), thread_([this] { loop(); }) {}
  ~Flusher() {
    {
      std::lock_guard lock(mutex_);
      // Set under the lock so that the loop cannot miss it between testing its condition and going
      // to sleep.
      stop_ = true;
    }
    wake_.notify_one();
    thread_.join();
  }
  void request() {
    {
      std::lock_guard lock(mutex_);
      // Requests are counted, not flagged, so one that arrives during a running flush still gets
      // its own turn afterwards.
      ++requests_;
    }
    wake_.notify_one();
  }
  int requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  void loop() {
    std::unique_lock lock(mutex_);
    int served = 0;
    for (;;) {
      wake_.wait(lock, [&] { return stop_ || requests_ > served; });
      if (stop_) return;
      ++served;
      // The lock is released while flushing, since request() takes the same mutex and senders
      // calling it would otherwise wait for the socket to drain.
      lock.unlock();
      // A true result means that frames still wait. The poll ends when there is room or after 100
      // ms, and either way flush() is tried again. stop_ is not looked at in here, so the
      // destructor can return only after the backlog has gone; a test must read it first.
      while (writer_.flush()) {
        pollfd p{fd_, POLLOUT, 0};
        poll(&p, 1, 100);
      }
      lock.lock();
    }
  }
  PageWriter& writer_;
  const int fd_;
  std::mutex mutex_;
  std::condition_variable wake_;
  int requests_ = 0;
  bool stop_ = false;
  std::thread thread_;
};

TEST(PageWriter, WritesAtOnceWhileTheSocketHasRoom) {
  SocketPair pair;
  PageWriter writer(pair.writer_fd());
  int flush_requests = 0;
  writer.set_hooks({[&] { ++flush_requests; }, {}});
  writer.send(OutgoingFrame::text(Kind::reply, "{\"id\":1,\"ok\":true,\"value\":", "[]", "}"));
  writer.send(OutgoingFrame::text(Kind::event, "{\"event\":\"x\"}"));
  EXPECT_EQ(pair.read_frame(), "{\"id\":1,\"ok\":true,\"value\":[]}");
  EXPECT_EQ(pair.read_frame(), "{\"event\":\"x\"}");
  EXPECT_EQ(flush_requests, 0);
}

TEST(PageWriter, ABacklogIsWrittenWholeAndInOrderOnceTheSocketDrains) {
  SocketPair pair;
  PageWriter writer(pair.writer_fd());
  std::unique_ptr<Flusher> flusher;
  int flush_requests = 0;
  writer.set_hooks({[&] { ++flush_requests; }, {}});
  // Far more than the socket holds, in every length form.
  std::vector<std::string> sent;
  // The two brackets add 2 bytes to each size: 12, 5 and 3 use the 7-bit length, 202 the 16-bit
  // one, 70002 and 100002 the 64-bit one. The letter differs per frame, so a swapped pair would
  // show.
  for (std::size_t size : {10u, 200u, 70000u, 3u, 100000u, 1u}) sent.push_back(std::string(size, char('a' + sent.size())));
  for (const std::string& s : sent) writer.send(OutgoingFrame::text(Kind::reply, "<", s, ">"));
  EXPECT_EQ(flush_requests, 1);  // one flush asked for, however much waits

  flusher = std::make_unique<Flusher>(writer, pair.writer_fd());
  // The writer's own request came before this thread existed and was merely counted, so the first
  // flush has to be started by hand.
  flusher->request();
  for (const std::string& s : sent) EXPECT_EQ(pair.read_frame(), "<" + s + ">");
}

// A burst goes out whole and in order whether the socket takes all of it, it
// fills the socket part-way, or frames already wait for the socket to drain.
TEST(PageWriter, ABurstIsWrittenWholeAndInOrder) {
  struct Case {
    const char* name;
    std::size_t waiting_reply;  // bytes of a reply sent just before; 0 for none
    std::vector<std::size_t> burst;
    // In the last case the single request comes from the reply that fills the socket; the burst
    // joining the queue behind it must not ask again.
    int flush_requests;
  } cases[] = {
      {"fits the socket", 0, {10, 100, 1, 120, 125, 126, 200}, 0},
      {"fills the socket", 0, {300, 70000, 10, 100000, 65535, 65536, 1}, 1},
      {"behind a waiting reply", 100000, {10, 200, 3}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SocketPair pair;
    PageWriter writer(pair.writer_fd());
    int flush_requests = 0;
    writer.set_hooks({[&] { ++flush_requests; }, {}});
    const std::string reply(c.waiting_reply, 'r');
    if (!reply.empty()) writer.send(OutgoingFrame::text(Kind::reply, reply));
    std::vector<std::string> sent;
    std::vector<OutgoingFrame> frames;
    for (std::size_t size : c.burst) {
      // The index in front makes each payload one byte longer than listed. 125 becomes 126, the
      // first size that needs the 16-bit length, and 65535 becomes 65536, the first that needs the
      // 64-bit one.
      sent.push_back(std::to_string(sent.size()) + std::string(size, '.'));
      frames.push_back(OutgoingFrame::text(Kind::event, sent.back()));
    }
    writer.send_all(frames);
    EXPECT_EQ(flush_requests, c.flush_requests);

    Flusher flusher(writer, pair.writer_fd());
    if (flush_requests > 0) flusher.request();
    if (!reply.empty()) EXPECT_EQ(pair.read_frame(), reply);
    for (const std::string& s : sent) EXPECT_EQ(pair.read_frame(), s);
    EXPECT_FALSE(pair.peer_has_data());
  }
}

TEST(PageWriter, FramesOfConcurrentSendersNeverInterleaveAndEachKeepsItsOrder) {
  // Every sender one frame at a time; then half of them in bursts of 1 to 70.
  for (bool bursts : {false, true}) {
    SCOPED_TRACE(bursts ? "with bursts" : "single frames");
    SocketPair pair;
    PageWriter writer(pair.writer_fd());
    std::unique_ptr<Flusher> flusher;
    // The hook looks flusher up when it is called, so it can be set before the Flusher exists; no
    // frame is sent until the next line has created it.
    writer.set_hooks({[&] { flusher->request(); }, {}});
    flusher = std::make_unique<Flusher>(writer, pair.writer_fd());

    constexpr int senders = 4;
    constexpr int per_sender = 3000;
    // Sizes across the 7- and 16-bit length forms.
    auto frame = [](int t, int i) {
      const std::string padding(static_cast<std::size_t>((i * 37) % 300), '.');
      return OutgoingFrame::text(Kind::reply, std::to_string(t) + ":" + std::to_string(i) + ":", padding);
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < senders; ++t) {
      threads.emplace_back([&writer, &frame, t, bursts] {
        for (int i = 0; i < per_sender;) {
          if (!bursts || t % 2 == 0) {
            writer.send(frame(t, i++));
            continue;
          }
          std::vector<OutgoingFrame> burst;
          // With i = 0 the burst has 1 frame, with i = 1 it has 1 + 13 = 14. The test on i cuts
          // the last burst off at per_sender.
          for (int n = 1 + (i * 13) % 70; n > 0 && i < per_sender; --n) burst.push_back(frame(t, i++));
          writer.send_all(burst);
        }
      });
    }
    std::map<int, int> next;
    // Reading runs alongside the senders, because their frames far exceed what the socket holds.
    for (int n = 0; n < senders * per_sender; ++n) {
      const std::string payload = pair.read_frame();
      const std::size_t colon = payload.find(':');
      ASSERT_NE(colon, std::string::npos) << "frame " << n << " is torn";
      const int t = std::stoi(payload.substr(0, colon));
      const int i = std::stoi(payload.substr(colon + 1));
      // A missing map entry reads as 0, so the first frame from a sender must be number 0 and each
      // later one its successor; a lost, doubled or overtaken frame breaks the chain.
      ASSERT_EQ(i, next[t]) << "sender " << t;
      next[t] = i + 1;
      // For sender 2 and i = 9 the padding is 333 % 300 = 33 dots: "2:9:" has its second colon at
      // index 3, so the size must be 3 + 1 + 33 = 37.
      ASSERT_EQ(payload.size(), payload.find(':', colon + 1) + 1 + static_cast<std::size_t>((i * 37) % 300));
    }
    for (std::thread& t : threads) t.join();
    EXPECT_FALSE(pair.peer_has_data());
  }
}

TEST(PageWriter, ControlFramesReportWhenWrittenOrAbandoned) {
  SocketPair pair;
  PageWriter writer(pair.writer_fd());
  writer.set_hooks({[] {}, {}});
  std::vector<boost::system::error_code> reports;
  auto report = [&](boost::system::error_code ec) { reports.push_back(ec); };

  // The explicit length 2 keeps the zero byte, at which a plain C string would end.
  writer.send(OutgoingFrame::control(std::string("\x89\x00", 2), report));
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_FALSE(reports[0]);
  EXPECT_EQ(pair.read_bytes(2), std::string("\x89\x00", 2));

  // Fill the socket, then queue one more: closing abandons it unwritten.
  writer.send(OutgoingFrame::text(Kind::reply, std::string(100000, 'x')));
  writer.send(OutgoingFrame::control(std::string("\x8a\x00", 2), report));
  // The second frame has no report yet: it waits behind the large reply, and the empty flush hook
  // lets nothing drain.
  EXPECT_EQ(reports.size(), 1u);
  writer.close();
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[1], boost::asio::error::operation_aborted);
  // Nothing is written after close().
  writer.send(OutgoingFrame::control(std::string("\x89\x00", 2), report));
  EXPECT_EQ(reports.size(), 3u);
}

TEST(PageWriter, AClosingPageGetsTheRestOfAStartedFrameThenTheCloseFrameOnly) {
  SocketPair pair;
  PageWriter writer(pair.writer_fd());
  std::unique_ptr<Flusher> flusher;
  writer.set_hooks({[&] {
                      // The first send below already fills the socket and calls this hook while
                      // flusher is still null.
                      if (flusher) flusher->request();
                    },
                    {}});
  const std::string big(100000, 'b');
  writer.send(OutgoingFrame::text(Kind::reply, big));  // partly written: the socket is full
  writer.send(OutgoingFrame::text(Kind::reply, "dropped reply"));
  // Text that has not begun is dropped, but the frame already under way must be completed, or the
  // peer would take the close frame's bytes for its payload.
  writer.stop_text();
  writer.send(OutgoingFrame::text(Kind::event, "dropped event"));
  writer.send(OutgoingFrame::control("\x88\x02\x0f\xa0", {}));
  writer.send(OutgoingFrame::control(std::string("\x89\x00", 2), {}));  // nothing after the close frame
  flusher = std::make_unique<Flusher>(writer, pair.writer_fd());
  flusher->request();
  EXPECT_EQ(pair.read_frame(), big);
  EXPECT_EQ(pair.read_bytes(4), std::string("\x88\x02\x0f\xa0", 4));
  // Joining the flusher first means nothing can still be writing when the peer end is checked.
  flusher.reset();
  EXPECT_FALSE(pair.peer_has_data());
}

TEST(PageWriter, APeerThatStopsReadingOverflowsTheQueue) {
  SocketPair pair;
  PageWriter writer(pair.writer_fd());
  std::atomic<int> overflows{0};
  writer.set_hooks({[] {}, [&] { ++overflows; }});
  const std::string chunk(std::size_t{16} << 20, 'z');
  // The peer reads nothing, so almost all of this stays queued. Seventeen chunks of 16 MiB are 272
  // MiB, and the overflow hook must fire by then.
  for (int i = 0; i < 17 && overflows == 0; ++i) writer.send(OutgoingFrame::text(Kind::reply, chunk));
  EXPECT_EQ(overflows, 1);
}

}  // namespace
}  // namespace brimvale
