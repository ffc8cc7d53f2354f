// The replay of a fuzz target without libFuzzer: every file named on the command
// line, and every file in each directory named there (in name order), goes through
// the target once, in a buffer of exactly its size so that the sanitizers see any
// access beyond it. A broken invariant aborts; an argument that cannot be read, or
// no input at all, fails.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_check.h"

namespace {

bool readWhole(const std::string& path, std::vector<unsigned char>& bytes) {
  int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return false;
  bytes.clear();
  unsigned char block[65536];
  for (;;) {
    ssize_t got = read(descriptor, block, sizeof block);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      close(descriptor);
      return got == 0;
    }
    bytes.insert(bytes.end(), block, block + got);
  }
}

// The regular files of a directory, by name; false when it cannot be listed.
bool listDirectory(const std::string& path, std::vector<std::string>& files) {
  DIR* directory = opendir(path.c_str());
  if (directory == nullptr) return false;
  std::vector<std::string> names;
  while (const dirent* entry = readdir(directory)) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat status;
    if (stat((path + "/" + name).c_str(), &status) == 0 && S_ISREG(status.st_mode))
      names.push_back(name);
  }
  closedir(directory);
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) files.push_back(path + "/" + name);
  return true;
}

}  // namespace

int main(int argc, char* argv[]) {
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    struct stat status;
    if (stat(argv[i], &status) != 0) {
      std::fprintf(stderr, "replay: %s: %s\n", argv[i], std::strerror(errno));
      return 1;
    }
    if (S_ISDIR(status.st_mode)) {
      if (!listDirectory(argv[i], files)) {
        std::fprintf(stderr, "replay: cannot list %s: %s\n", argv[i], std::strerror(errno));
        return 1;
      }
    } else {
      files.push_back(argv[i]);
    }
  }
  if (files.empty()) {
    std::fprintf(stderr, "usage: %s CORPUS_DIRECTORY_OR_FILE... (and at least one input)\n",
                 argv[0]);
    return 1;
  }
  std::vector<unsigned char> bytes;
  for (const std::string& file : files) {
    if (!readWhole(file, bytes)) {
      std::fprintf(stderr, "replay: cannot read %s: %s\n", file.c_str(), std::strerror(errno));
      return 1;
    }
    std::fprintf(stderr, "replay: %s (%zu bytes)\n", file.c_str(), bytes.size());
    std::unique_ptr<std::uint8_t[]> input(new std::uint8_t[bytes.size()]);
    std::copy(bytes.begin(), bytes.end(), input.get());
    LLVMFuzzerTestOneInput(input.get(), bytes.size());
  }
  std::fprintf(stderr, "replay: %zu inputs, every invariant held\n", files.size());
  return 0;
}
