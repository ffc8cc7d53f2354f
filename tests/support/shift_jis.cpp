#include "tests/support/shift_jis.h"

#include <fcntl.h>
#include <iconv.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/support/escape_bytes.h"

namespace testing_support {

namespace {

[[noreturn]] void refuse(std::string_view utf8Text, const char* why) {
  std::fprintf(stderr, "shiftJis: cannot encode \"%s\" as CP932: %s\n",
               escapeBytes(utf8Text).c_str(), why);
  std::abort();
}

// Through the C library's converter, in this process. False where the C library has
// no CP932 converter (a foreign architecture's C library under qemu-user comes
// without its converter modules).
bool encodeInProcess(std::string_view utf8Text, std::string& encoded) {
  iconv_t converter = iconv_open("CP932", "UTF-8");
  // NOLINTNEXTLINE(performance-no-int-to-ptr): iconv_open's own mark of failure
  if (converter == reinterpret_cast<iconv_t>(-1)) return false;
  std::string input(utf8Text);
  char* in = input.data();
  std::size_t inLeft = input.size();
  std::string output(input.size() * 2 + 16, '\0');  // CP932 never takes more than UTF-8 + 1
  char* out = output.data();
  std::size_t outLeft = output.size();
  const std::size_t converted = iconv(converter, &in, &inLeft, &out, &outLeft);
  const int error = errno;
  iconv_close(converter);
  if (converted == static_cast<std::size_t>(-1)) refuse(utf8Text, std::strerror(error));
  // iconv counts the characters it could only approximate; an expected text must have
  // its own code.
  if (converted != 0) refuse(utf8Text, "a character has no code of its own");
  output.resize(output.size() - outLeft);
  encoded = output;
  return true;
}

// Through the system's iconv program, which runs natively where this process is
// emulated: the text in from a temporary file, the bytes out through a pipe.
std::string encodeByProgram(std::string_view utf8Text) {
  std::FILE* input = std::tmpfile();
  if (input == nullptr) refuse(utf8Text, "no temporary file for iconv");
  if (std::fwrite(utf8Text.data(), 1, utf8Text.size(), input) != utf8Text.size() ||
      std::fflush(input) != 0 || lseek(fileno(input), 0, SEEK_SET) != 0) {
    refuse(utf8Text, "the temporary file for iconv could not be written");
  }
  int pipeEnds[2];
  if (pipe2(pipeEnds, O_CLOEXEC) != 0) refuse(utf8Text, "no pipe for iconv");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fileno(input), 0);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
  char program[] = "iconv";
  char from[] = "-f", fromCharset[] = "UTF-8", to[] = "-t", toCharset[] = "CP932";
  char* arguments[] = {program, from, fromCharset, to, toCharset, nullptr};
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, program, &actions, nullptr, arguments, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipeEnds[1]);
  std::fclose(input);
  if (spawned != 0) refuse(utf8Text, "neither the C library nor the iconv program converts");
  std::string encoded;
  char buffer[4096];
  for (;;) {
    const ssize_t got = read(pipeEnds[0], buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    encoded.append(buffer, static_cast<std::size_t>(got));
  }
  close(pipeEnds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) refuse(utf8Text, "the iconv program failed");
  return encoded;
}

}  // namespace

std::string shiftJis(std::string_view utf8Text) {
  std::string encoded;
  if (encodeInProcess(utf8Text, encoded)) return encoded;
  return encodeByProgram(utf8Text);
}

}  // namespace testing_support
