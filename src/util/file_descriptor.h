// An owned file descriptor, closed on every path out of a scope.
#pragma once

#include <unistd.h>

namespace pallimo {

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd = -1) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  int get() const { return fd_; }
  // Closes now so that its error (delayed write failures on some file
  // systems) can be reported.
  int close() {
    const int result = ::close(fd_);
    fd_ = -1;
    return result;
  }
  // Hands the descriptor to a new owner.
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

}  // namespace pallimo
