#include "records/output.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "tests/support/bytes.h"
#include "tests/support/fake_platform.h"

namespace {

using testing_support::FakePlatform;
using textio::WriteOutcome;

class WriteAllTest : public ::testing::Test {
 protected:
  void SetUp() override { textio::usePlatform(fake); }
  FakePlatform fake;
};

TEST_F(WriteAllTest, ShortWritesAreCompleted) {
  fake.shortWrites(1, 5);
  EXPECT_EQ(WriteOutcome::Done, textio::writeAll(1, "0123456789ab"));
  EXPECT_EQ((std::vector<std::string>{"01234", "56789", "ab"}), fake.writeCalls(1));
}

TEST_F(WriteAllTest, InterruptedWriteIsRetried) {
  fake.interruptNextWrite(4);
  EXPECT_EQ(WriteOutcome::Done, textio::writeAll(4, "abc"));
  EXPECT_EQ(std::vector<std::string>{"abc"}, fake.writeCalls(4));
  EXPECT_EQ((std::vector<std::string>{"write 4 failed " + std::to_string(EINTR), "write 4: abc"}),
            fake.events());
}

TEST_F(WriteAllTest, FailedWrites) {
  struct Row {
    int error;
    WriteOutcome outcome;
  };
  const Row rows[] = {
      {ENOSPC, WriteOutcome::DeviceFull},   {EDQUOT, WriteOutcome::DeviceFull},
      {EACCES, WriteOutcome::AccessDenied}, {EPERM, WriteOutcome::AccessDenied},
      {EBADF, WriteOutcome::AccessDenied},  {EIO, WriteOutcome::Done},
      {EPIPE, WriteOutcome::Done},          {EINVAL, WriteOutcome::Done},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.error);
    // The first call transfers three bytes; the second fails.
    FakePlatform failing;
    textio::usePlatform(failing);
    failing.shortWrites(1, 3);
    failing.failWrites(1, row.error, 1);
    EXPECT_EQ(row.outcome, textio::writeAll(1, "abcdefgh"));
    EXPECT_BYTES("abc", failing.written(1));
    // Any other error drops the rest: one failed call and no retry.
    EXPECT_EQ(2u, failing.events().size());
  }
}

TEST_F(WriteAllTest, WriteThatTransfersNothingIsAFullDevice) {
  fake.shortWrites(1, 0);
  EXPECT_EQ(WriteOutcome::DeviceFull, textio::writeAll(1, "abc"));
  EXPECT_BYTES("", fake.written(1));
}

TEST_F(WriteAllTest, NothingToWrite) {
  EXPECT_EQ(WriteOutcome::Done, textio::writeAll(1, ""));
  EXPECT_TRUE(fake.events().empty());
}

// The loop under writeAll, on a platform that is not the one in use: the wrappers
// write through it to the platform they wrap.
TEST(WriteWhole, WritesOnThePlatformItIsGiven) {
  FakePlatform inUse;
  textio::usePlatform(inUse);
  struct Row {
    const char* name;
    void (*script)(FakePlatform&);
    long count;  // bytes written
    int error;
    std::string written;
  };
  const Row rows[] = {
      {"short writes and an interrupted one", [](FakePlatform& os) {
         os.shortWrites(1, 3);
         os.interruptNextWrite(1);
       }, 8, 0, "abcdefgh"},
      {"a call fails after three bytes", [](FakePlatform& os) {
         os.shortWrites(1, 3);
         os.failWrites(1, EIO, 1);
       }, 3, EIO, "abc"},
      {"a call transfers nothing", [](FakePlatform& os) { os.shortWrites(1, 0); }, 0, 0, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FakePlatform other;
    row.script(other);
    const auto* bytes = reinterpret_cast<const unsigned char*>("abcdefgh");
    const textio::TransferResult result = textio::writeWhole(other, 1, bytes, 8);
    EXPECT_EQ(row.count, result.count);
    EXPECT_EQ(row.error, result.error);
    EXPECT_BYTES(row.written, other.written(1));
    EXPECT_TRUE(inUse.events().empty());
  }
}

// The fake's scripted reads, which the other tests rely on.
TEST(FakePlatformReads, StepsAreTakenInOrderAndAtMostSizeAtATime) {
  FakePlatform fake;
  fake.addInput("abcdef");
  fake.addReadFailure(EIO);
  fake.addEndOfInput();
  fake.addInput("xy");
  unsigned char buffer[8];
  auto next = [&](std::size_t size) {
    textio::TransferResult result = fake.read(0, buffer, size);
    return result.count < 0 ? "error " + std::to_string(result.error)
                            : std::string(reinterpret_cast<char*>(buffer), result.count);
  };
  EXPECT_EQ("abcd", next(4));
  EXPECT_EQ("ef", next(4));
  EXPECT_EQ("error " + std::to_string(EIO), next(4));
  EXPECT_EQ("", next(4));
  EXPECT_EQ("xy", next(4));
  EXPECT_EQ("", next(4));
  EXPECT_EQ(6u, fake.readCount());
}

// Bytes moved back are the text layer's own: a read of standard input gives them
// first and lets the platform fill only the room they leave; a read that they
// fill whole neither reaches the platform nor writes what is collected.
TEST(ReadInput, BytesMovedBackComeFirst) {
  FakePlatform fake;
  textio::usePlatform(fake);
  textio::discardMovedBackInput();
  fake.addInput("abcdef");
  fake.addEndOfInput();
  fake.addInput("xy");
  unsigned char buffer[8];
  auto next = [&](std::size_t size) {
    textio::TransferResult result = textio::readInput(0, buffer, size);
    return result.count < 0 ? "error " + std::to_string(result.error)
                            : std::string(reinterpret_cast<char*>(buffer), result.count);
  };
  const unsigned char back[] = {'Y', 'Z'};
  textio::moveBackInput(back + 1, 1);
  textio::moveBackInput(back, 1);  // the later bytes come first
  EXPECT_BYTES("YZ", textio::movedBackInput());
  textio::collect(1, "prompt");
  EXPECT_EQ("YZ", next(2));
  EXPECT_EQ(0u, fake.readCount());
  EXPECT_EQ(std::vector<std::string>{}, fake.writeCallsSoFar(1));

  textio::moveBackInput(back, 2);
  EXPECT_EQ("YZabcd", next(6));  // then one read of the room left
  // That one waits: what is collected goes out first.
  EXPECT_EQ((std::vector<std::string>{"write 1: prompt", "read 0 4"}), fake.eventsSoFar());

  EXPECT_EQ("ef", next(6));
  textio::moveBackInput(back, 2);
  EXPECT_EQ("YZ", next(6));  // the read behind them met an end: they come alone
  EXPECT_BYTES("", textio::movedBackInput());
  EXPECT_EQ("xy", next(6));
}

}  // namespace
