/*
 * Writes logs and CSV files into a scratch folder and reads them back to check the bytes, the
 * reported path and size, the error texts and what stays on disk. The folder name depends only on
 * the process id, so tests in one process share it and the fixture empties it before and after
 * each test. Payloads go in as JSON text and are compared on disk as Python literal text. Counting
 * the folder's entries after a write shows whether a temporary file was left behind.
 */
#include "alog/alog_writer.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <filesystem>

#include "alog/file_io.h"
#include "core/os_error.h"

namespace brimvale {
namespace {

namespace fs = std::filesystem;

class AlogWriterTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("alog_writer_test_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  // A failed read yields a marker text, so the comparison in the test fails readably instead of
  // taking the value of an error.
  static std::string content(const std::string& p) {
    auto bytes = read_whole_file(p);
    return bytes.ok() ? bytes.value() : "<unreadable>";
  }
  // Counts direct entries only, a folder as one, and does not look inside subfolders.
  std::size_t files_in_dir() const {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()));
  }

  fs::path dir_;
};

TEST_F(AlogWriterTest, WritesThePayloadAsPythonLiteralText) {
  const std::string target = path("out.alog");
  const auto r = write_alog_file(R"({"title": "it's", "ok": true, "none": null, "n": 1.50})", target);
  ASSERT_TRUE(r.ok()) << r.error().message();
  // The number must keep its trailing zero, which parsing and printing it again would lose.
  const std::string expected = R"({'title': 'it\'s', 'ok': True, 'none': None, 'n': 1.50})";
  EXPECT_EQ(content(target), expected);
  EXPECT_TRUE(r->success);
  EXPECT_EQ(r->path, target);
  EXPECT_EQ(r->file_size, expected.size());
  EXPECT_EQ(files_in_dir(), 1u);  // no temporary file left
}

TEST_F(AlogWriterTest, CreatesFoldersAndReplacesExistingFiles) {
  const std::string target = path("a/b/c/out.alog");
  ASSERT_TRUE(write_alog_file(R"({"v": 1})", target).ok());
  const auto again = write_alog_file(R"({"v": 22})", target);
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(content(target), "{'v': 22}");
  EXPECT_EQ(again->file_size, 9u);

  // The result gives the path as the caller spelled it, doubled slash and dot included.
  const std::string odd = dir_.string() + "//a/./b/c/out.alog";
  EXPECT_EQ(write_alog_file("{}", odd)->path, odd);
}

TEST_F(AlogWriterTest, RefusesAPayloadThatIsNotJson) {
  const std::string target = path("new/out.alog");
  const auto r = write_alog_file("{'not': json}", target);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind(), AppError::Kind::Export);
  EXPECT_EQ(r.error().message().rfind("Invalid JSON payload: ", 0), 0u) << r.error().message();
  EXPECT_FALSE(fs::exists(target));
  EXPECT_TRUE(fs::is_directory(path("new")));  // folders made first stay
}

TEST_F(AlogWriterTest, FailureTexts) {
  // A regular file stands where a parent folder is needed, so the folder step fails before any
  // write.
  ASSERT_TRUE(write_whole_file(path("file"), "x").ok());
  const auto folder = write_alog_file("{}", path("file/sub/out.alog"));
  ASSERT_FALSE(folder.ok());
  EXPECT_EQ(folder.error().message().rfind("Cannot create directory: ", 0), 0u) << folder.error().message();

  // A folder that is not empty cannot be replaced by a file, and its contents must survive the
  // attempt.
  fs::create_directories(path("taken/inner"));
  const auto onto_folder = write_alog_file("{}", path("taken"));
  ASSERT_FALSE(onto_folder.ok());
  EXPECT_EQ(onto_folder.error().message().rfind("Cannot write .alog to " + path("taken") + ": ", 0), 0u)
      << onto_folder.error().message();
  EXPECT_TRUE(fs::is_directory(path("taken/inner")));
  EXPECT_EQ(files_in_dir(), 2u);  // "file" and "taken": no temporary left behind
}

// A write that fails part-way (here: the file-size limit) leaves the
// existing log as it was.
TEST_F(AlogWriterTest, FailedWriteKeepsTheExistingFile) {
  const std::string target = path("keep.alog");
  ASSERT_TRUE(write_whole_file(target, "{'old': True}").ok());
  // By default SIGXFSZ ends the process; with it ignored, a write over the limit fails with EFBIG
  // instead.
  struct sigaction ignore {}, previous {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &previous);
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit small = saved;
  // Only the soft limit drops, so it can be raised again without privileges. The payload of over
  // 4096 bytes cannot fit in 64.
  small.rlim_cur = 64;
  setrlimit(RLIMIT_FSIZE, &small);
  const auto r = write_alog_file("{\"big\": \"" + std::string(4096, 'x') + "\"}", target);
  // Limit and signal handler are restored before the assertions, because a failing ASSERT returns
  // at once and would leave both in place for later tests.
  setrlimit(RLIMIT_FSIZE, &saved);
  sigaction(SIGXFSZ, &previous, nullptr);

  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), AppError::exporting("Cannot write .alog to " + target + ": " + os_error_text(EFBIG)));
  EXPECT_EQ(content(target), "{'old': True}");
  EXPECT_EQ(files_in_dir(), 1u);
}

TEST_F(AlogWriterTest, CsvHoldsOnlyTheHeader) {
  const std::string target = path("export.csv");
  const auto r = write_csv_file(target);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(content(target), "timestamp,bt,et,ror,power,airflow,drum_speed\n");
  EXPECT_EQ(content(target).size(), 45u);
  EXPECT_EQ(r->row_count, 0u);
  EXPECT_EQ(r->path, target);

  // Unlike the .alog writer, the CSV writer does not create missing parent folders.
  const std::string nowhere = path("missing/export.csv");
  EXPECT_EQ(write_csv_file(nowhere).error(),
            AppError::exporting("Cannot write CSV to " + nowhere + ": " + os_error_text(ENOENT)));
}

}  // namespace
}  // namespace brimvale
