// A process killed outright (SIGKILL) while or after running a long batch:
// the file reopens with all of the batch or none of it, and passes the
// engine's integrity check.

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "db_test_support.h"

namespace brimvale {
namespace {

using testing::TempDir;

constexpr int kRows = 20000;
constexpr off_t kWalBytesMidBatch = 2 << 20;  // past the page cache: the batch is spilling

std::vector<ExecuteRequest> long_batch() {
  std::vector<ExecuteRequest> batch(kRows);
  const std::string padding(400, 'x');
  for (int i = 0; i < kRows; ++i) {
    batch[i].sql = "INSERT INTO roast_setpoints (session_id, time, name, value) VALUES ('s', ?1, ?2, ?1)";
    batch[i].params = {i, padding};
  }
  return batch;
}

off_t size_or_zero(const std::filesystem::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_size : 0;
}

// The child: open the file, report readiness on `ready_fd`, run the batch,
// then (when asked) report the commit and wait to be killed.
[[noreturn]] void run_child(const std::filesystem::path& dir, int ready_fd, bool wait_after_commit) {
  auto batch = long_batch();
  auto db = open_database(dir);
  if (!db) _exit(2);
  {
    // Start from an empty log so its growth shows the batch's own writes.
    auto guard = (*db)->lock();
    if (!execute_batch(guard.connection(), "PRAGMA wal_checkpoint(TRUNCATE)")) _exit(3);
  }
  if (write(ready_fd, "r", 1) != 1) _exit(4);
  if (!run_execute_batch(**db, batch)) _exit(5);
  if (wait_after_commit) {
    if (write(ready_fd, "c", 1) != 1) _exit(6);
    for (;;) pause();
  }
  _exit(0);
}

class KillReliabilityTest : public ::testing::Test {
 protected:
  // Starts the child; returns once it reported readiness.
  void start_child(bool wait_after_commit) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    child_ = fork();
    ASSERT_GE(child_, 0);
    if (child_ == 0) {
      close(fds[0]);
      run_child(dir_.path(), fds[1], wait_after_commit);
    }
    close(fds[1]);
    read_fd_ = fds[0];
    char c = 0;
    ASSERT_EQ(read(read_fd_, &c, 1), 1) << "child failed before the batch";
    ASSERT_EQ(c, 'r');
  }

  void TearDown() override {
    if (child_ > 0) {
      kill(child_, SIGKILL);
      waitpid(child_, nullptr, 0);
    }
    if (read_fd_ >= 0) close(read_fd_);
  }

  // Kills the child and checks it died by the signal, not by finishing.
  void kill_child() {
    ASSERT_EQ(kill(child_, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child_, &status, 0), child_);
    child_ = -1;
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "child ended on its own: " << status;
  }

  // Rows of the batch in the reopened file, after an integrity check.
  std::string reopen_and_count() {
    auto db = testing::open_database_in(dir_);
    EXPECT_EQ(testing::query_json(*db, "PRAGMA integrity_check"), R"([{"integrity_check":"ok"}])");
    return testing::query_json(*db, "SELECT COUNT(*) AS n FROM roast_setpoints");
  }

  TempDir dir_;
  pid_t child_ = -1;
  int read_fd_ = -1;
};

TEST_F(KillReliabilityTest, KilledMidBatchLeavesNoneOfIt) {
  start_child(/*wait_after_commit=*/false);
  const auto wal = dir_.path() / "brimvale.db-wal";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (size_or_zero(wal) < kWalBytesMidBatch && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  kill_child();
  EXPECT_EQ(reopen_and_count(), R"([{"n":0}])");
}

TEST_F(KillReliabilityTest, KilledAfterCommitKeepsAllOfIt) {
  start_child(/*wait_after_commit=*/true);
  char c = 0;
  ASSERT_EQ(read(read_fd_, &c, 1), 1) << "child failed during the batch";
  ASSERT_EQ(c, 'c');
  kill_child();
  EXPECT_EQ(reopen_and_count(), R"([{"n":)" + std::to_string(kRows) + "}]");
}

}  // namespace
}  // namespace brimvale
