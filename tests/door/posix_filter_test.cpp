// The POSIX platform's layout filter, played by small shell scripts at the path the
// platform is made with.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>

#include "door/platform.h"
#include "door/posix_platform.h"
#include "tests/support/bytes.h"

namespace {

namespace fs = std::filesystem;
using Start = textio::FilterStart::Kind;
using End = textio::FilterEnd::Kind;

class Collected final : public textio::ByteSink {
 public:
  void take(std::string_view bytes) override { bytes_.append(bytes); }
  std::string bytes_;
};

// One platform for the test program, whose filter is the file "thermexp-pdf" in a
// directory of its own; each test writes that file as it needs it.
class PosixFilter : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string pattern = (fs::temp_directory_path() / "thermexp-filter-XXXXXX").string();
    ASSERT_NE(nullptr, mkdtemp(pattern.data()));
    directory_ = pattern;
    platform_ = textio::makePosixPlatform(1, (directory_ / "thermexp-pdf").string());
  }
  static void TearDownTestSuite() {
    platform_.reset();
    fs::remove_all(directory_);
  }
  void TearDown() override { fs::remove_all(filter()); }

  static fs::path filter() { return directory_ / "thermexp-pdf"; }
  static void writeFilter(const std::string& script, fs::perms permissions = fs::perms::owner_all) {
    fs::remove_all(filter());
    std::ofstream(filter()) << script;
    fs::permissions(filter(), permissions);
  }
  static textio::Platform& platform() { return *platform_; }

 private:
  static inline fs::path directory_;
  static inline std::unique_ptr<textio::Platform> platform_;
};

// A stream far longer than both pipes hold comes back whole: the filter's output is
// read while its input is written, so neither side waits on the other.
TEST_F(PosixFilter, AStreamGoesThroughWhole) {
  writeFilter("#!/bin/sh\nexec cat\n");
  textio::FilterStart started = platform().startLayoutFilter();
  ASSERT_EQ(Start::Started, started.kind) << started.error;
  EXPECT_EQ(filter().string(), started.program);
  std::string stream;
  for (int i = 0; stream.size() < (3u << 20); ++i) stream += "record " + std::to_string(i) + "\r\n\f";
  Collected pages;
  for (std::size_t at = 0; at < stream.size(); at += 100000)
    started.run->feed(std::string_view(stream).substr(at, 100000), pages);
  const textio::FilterEnd end = started.run->finish(pages);
  EXPECT_EQ(End::Exited, end.kind);
  EXPECT_EQ(0, end.value);
  EXPECT_BYTES(stream, pages.bytes_);
}

// A filter that stops reading, or is ended by a signal, tells so by its end; the
// bytes it did not take end nothing (SIGPIPE is at its default here) and leave no
// signal pending.
TEST_F(PosixFilter, AFilterThatStopsTellsByItsEnd) {
  struct Case {
    const char* script;
    textio::FilterEnd end;
    const char* pages;
  };
  const Case cases[] = {
      {"#!/bin/sh\nexec 0<&-\necho not read\nexit 3\n", {End::Exited, 3}, "not read\n"},
      {"#!/bin/sh\nexec 0<&-\nkill -TERM $$\n", {End::Signal, SIGTERM}, ""},
  };
  for (const Case& one : cases) {
    SCOPED_TRACE(one.script);
    writeFilter(one.script);
    textio::FilterStart started = platform().startLayoutFilter();
    ASSERT_EQ(Start::Started, started.kind) << started.error;
    Collected pages;
    started.run->feed(std::string(1u << 20, 'x'), pages);
    const textio::FilterEnd end = started.run->finish(pages);
    EXPECT_EQ(one.end.kind, end.kind);
    EXPECT_EQ(one.end.value, end.value);
    EXPECT_BYTES(one.pages, pages.bytes_);
    sigset_t pending;
    sigpending(&pending);
    EXPECT_EQ(0, sigismember(&pending, SIGPIPE));
  }
}

// SIGPIPE is at its default for the filter, whatever the program's is.
TEST_F(PosixFilter, TheFilterHasSigpipeAtItsDefault) {
  writeFilter("#!/bin/sh\nsed -n 's/^SigIgn:[[:space:]]*//p' /proc/$$/status\n");
  struct sigaction ignored {}, before {};
  ignored.sa_handler = SIG_IGN;
  sigemptyset(&ignored.sa_mask);
  sigaction(SIGPIPE, &ignored, &before);
  textio::FilterStart started = platform().startLayoutFilter();
  sigaction(SIGPIPE, &before, nullptr);
  ASSERT_EQ(Start::Started, started.kind) << started.error;
  Collected pages;
  ASSERT_EQ(End::Exited, started.run->finish(pages).kind);
  if (pages.bytes_.empty()) GTEST_SKIP() << "no /proc here";
  const unsigned long long mask = std::strtoull(pages.bytes_.c_str(), nullptr, 16);
  EXPECT_EQ(0u, mask & (1ull << (SIGPIPE - 1))) << pages.bytes_;
}

// What is not there, what is there but may not be run, and what cannot be started
// are told apart.
TEST_F(PosixFilter, AFilterThatCannotStartIsToldApart) {
  textio::FilterStart started = platform().startLayoutFilter();
  EXPECT_EQ(Start::NotInstalled, started.kind);
  EXPECT_EQ(filter().string(), started.program);
  writeFilter("#!/bin/sh\nexec cat\n", fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(Start::NotExecutable, platform().startLayoutFilter().kind);
  fs::remove_all(filter());
  fs::create_directory(filter());
  EXPECT_EQ(Start::NotExecutable, platform().startLayoutFilter().kind);
  writeFilter("#!/nonexistent/interpreter\n");
  started = platform().startLayoutFilter();
  EXPECT_EQ(Start::Failed, started.kind);
  EXPECT_EQ(ENOENT, started.error);
  EXPECT_EQ(nullptr, started.run);
}

}  // namespace
