// A temporary file that takes a transcript in the tests, and reads back what was written.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace test_support {

class TemporaryFile {
 public:
  TemporaryFile() : file_(std::tmpfile()) { EXPECT_NE(file_, nullptr); }
  ~TemporaryFile() { (void)std::fclose(file_); }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  int fd() const { return fileno(file_); }
  std::string text() const {
    std::string all;
    char block[4096];
    off_t offset = 0;
    for (;;) {
      const ssize_t count = pread(fd(), block, sizeof block, offset);
      if (count <= 0) break;
      all.append(block, static_cast<std::size_t>(count));
      offset += count;
    }
    return all;
  }

 private:
  std::FILE* file_;
};

}  // namespace test_support
