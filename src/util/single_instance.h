// One running program per user. A lock file decides, atomically, which
// launch is the running instance; only that one binds the Unix socket, and
// every other launch hands its argument list and working directory over
// that socket and ends. The socket is reachable by this user only.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace pallimo {

// $XDG_RUNTIME_DIR/kr.velmora.pallimo.sock, else instance.sock in the
// per-user application folder.
std::optional<std::filesystem::path> instance_socket_path();

// The lock file beside the socket: kr.velmora.pallimo.lock.
std::filesystem::path instance_lock_path(const std::filesystem::path& socket);

using HandOver = std::function<void(std::vector<std::string> args, std::string cwd)>;

// How long each side waits for the other. A later launch gives up after
// `launch` in all (waiting for the socket, sending, the answer); the running
// instance gives one peer `peer` to send its arguments.
struct HandOverLimits {
  std::chrono::milliseconds launch{2000};
  std::chrono::milliseconds peer{1000};
};

// The running instance's end. It holds the lock for as long as it lives
// and answers later launches from a thread of its own; hand-overs that
// arrive before `deliver_to` are kept and handed to it then, in order.
class InstanceListener {
 public:
  InstanceListener(int lock_fd, int listen_fd, std::filesystem::path socket, HandOverLimits limits);
  ~InstanceListener();
  InstanceListener(const InstanceListener&) = delete;
  InstanceListener& operator=(const InstanceListener&) = delete;

  void deliver_to(HandOver on_hand_over);

 private:
  void serve();
  void handle(int fd);

  int lock_fd_;
  int listen_fd_;
  int stop_pipe_[2] = {-1, -1};
  std::filesystem::path socket_;
  HandOverLimits limits_;
  std::mutex mutex_;
  HandOver on_hand_over_;                                                  // guarded by mutex_
  std::vector<std::pair<std::vector<std::string>, std::string>> pending_;  // guarded by mutex_
  std::thread thread_;
};

struct InstanceDecision {
  enum class Role {
    First,       // this process is the running instance; `listener` is set
    HandedOver,  // a running instance took the arguments: exit 0
    NoAnswer,    // one is running but did not answer in time: `message`
    Unusable,    // the lock or the socket path can't be used: `message`
  };
  Role role = Role::Unusable;
  std::unique_ptr<InstanceListener> listener;
  std::string message;
};

// Decides whether this launch is the running instance. Takes the lock
// without waiting; the holder replaces whatever is at the socket path and
// listens. A launch that finds the lock taken hands over, waiting within
// the limit for the socket to be ready, and becomes the running instance
// itself if the holder goes away meanwhile.
InstanceDecision decide_instance(const std::filesystem::path& socket,
                                 const std::vector<std::string>& args, const std::string& cwd,
                                 HandOverLimits limits = {});

// The wire form: the working directory, then each argument, each ended by NUL.
std::string encode_hand_over(const std::vector<std::string>& args, const std::string& cwd);
bool decode_hand_over(const std::string& bytes, std::vector<std::string>& args, std::string& cwd);

}  // namespace pallimo
