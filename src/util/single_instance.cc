#include "util/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "config/config.h"
#include "util/file_descriptor.h"
#include "util/paths.h"

namespace pallimo {

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kNoAnswer = "[시작] 실행 중인 팔리모가 응답하지 않습니다";
constexpr const char* kUnusable = "[시작] 실행 확인 파일을 쓸 수 없습니다: ";
// A hand-over is a few hundred bytes; a peer that sends more is cut off.
constexpr size_t kLargestHandOver = 1u << 20;
// How often a launch looks again while the running instance gets its
// socket ready.
constexpr auto kRetryPause = std::chrono::milliseconds(20);

std::string unusable(const std::filesystem::path& path, int error_number) {
  return kUnusable + path.string() + ": " + std::strerror(error_number);
}

bool fill_address(const std::filesystem::path& socket, sockaddr_un& addr) {
  const std::string p = socket.string();
  if (p.size() >= sizeof(addr.sun_path)) return false;
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, p.c_str(), p.size() + 1);
  return true;
}

int millis_until(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

// Waits for `events` on fd until the deadline; false when time ran out.
bool wait_for(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    pollfd p{fd, events, 0};
    const int n = ::poll(&p, 1, millis_until(deadline));
    if (n > 0) return true;
    if (n == 0) return false;
    if (errno != EINTR) return false;
  }
}

// Writes everything on a non-blocking socket before the deadline.
bool send_all(int fd, const std::string& bytes, Clock::time_point deadline) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && wait_for(fd, POLLOUT, deadline))
      continue;
    return false;
  }
  return true;
}

// Only a process of this same user may hand anything over, or be handed it.
bool peer_is_this_user(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::getuid();
}

enum class Attempt { Handed, TryAgain };

// One try at handing over. TryAgain covers a socket not there yet, a
// listener not yet listening, and one that closed without an answer
// (an instance on its way out): the caller looks at the lock again.
Attempt try_hand_over(const sockaddr_un& addr, const std::string& message,
                      Clock::time_point deadline) {
  FileDescriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (fd.get() < 0) return Attempt::TryAgain;
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0)
    return Attempt::TryAgain;  // ENOENT, ECONNREFUSED, EAGAIN (backlog full)
  if (!peer_is_this_user(fd.get())) return Attempt::TryAgain;
  if (!send_all(fd.get(), message, deadline)) return Attempt::TryAgain;
  ::shutdown(fd.get(), SHUT_WR);
  for (;;) {
    if (!wait_for(fd.get(), POLLIN, deadline)) return Attempt::TryAgain;
    char ok = 0;
    ssize_t n = ::recv(fd.get(), &ok, 1, 0);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    return n == 1 && ok == 1 ? Attempt::Handed : Attempt::TryAgain;
  }
}

// Called with the lock held, so nothing at the socket path belongs to a
// live instance: a socket left by a crash, a file, an empty folder all
// make way. Gives the errno of what could not be removed, or 0.
int clear_socket_path(const std::filesystem::path& socket) {
  struct stat st {};
  if (::lstat(socket.c_str(), &st) != 0) return errno == ENOENT ? 0 : errno;
  const int removed = S_ISDIR(st.st_mode) ? ::rmdir(socket.c_str()) : ::unlink(socket.c_str());
  return removed == 0 || errno == ENOENT ? 0 : errno;
}

InstanceDecision become_first(const std::filesystem::path& socket, FileDescriptor& lock,
                              HandOverLimits limits) {
  InstanceDecision d;
  sockaddr_un addr;
  if (!fill_address(socket, addr)) {
    d.message = unusable(socket, ENAMETOOLONG);
    return d;
  }
  if (int error = clear_socket_path(socket)) {
    d.message = unusable(socket, error);
    return d;
  }
  FileDescriptor listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (listener.get() < 0) {
    d.message = unusable(socket, errno);
    return d;
  }
  const mode_t old = ::umask(0077);
  const bool bound = ::bind(listener.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  const int bind_error = errno;
  ::umask(old);
  if (!bound || ::listen(listener.get(), 64) != 0) {
    d.message = unusable(socket, bound ? errno : bind_error);
    return d;
  }
  d.role = InstanceDecision::Role::First;
  d.listener =
      std::make_unique<InstanceListener>(lock.release(), listener.release(), socket, limits);
  return d;
}

}  // namespace

std::optional<std::filesystem::path> instance_socket_path() {
  const std::string name = std::string(config::kIdentifier) + ".sock";
  if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run && run[0] == '/') {
    struct stat st {};
    if (::stat(run, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid())
      return std::filesystem::path(run) / name;
  }
  if (auto folder = user_app_folder()) {
    std::error_code ec;
    std::filesystem::create_directories(*folder, ec);
    return *folder / "instance.sock";
  }
  return std::nullopt;
}

std::filesystem::path instance_lock_path(const std::filesystem::path& socket) {
  std::filesystem::path lock = socket;
  lock.replace_extension(".lock");
  return lock;
}

InstanceDecision decide_instance(const std::filesystem::path& socket,
                                 const std::vector<std::string>& args, const std::string& cwd,
                                 HandOverLimits limits) {
  const auto deadline = Clock::now() + limits.launch;
  InstanceDecision d;
  const std::filesystem::path lock_path = instance_lock_path(socket);
  // Never through a symbolic link: the lock is ours, in our own folder.
  FileDescriptor lock(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (lock.get() < 0) {
    d.message = unusable(lock_path, errno);
    return d;
  }
  sockaddr_un addr;
  if (!fill_address(socket, addr)) {
    d.message = unusable(socket, ENAMETOOLONG);
    return d;
  }
  const std::string message = encode_hand_over(args, cwd);
  for (;;) {
    if (::flock(lock.get(), LOCK_EX | LOCK_NB) == 0) return become_first(socket, lock, limits);
    if (errno != EWOULDBLOCK && errno != EINTR) {
      d.message = unusable(lock_path, errno);
      return d;
    }
    if (try_hand_over(addr, message, deadline) == Attempt::Handed) {
      d.role = InstanceDecision::Role::HandedOver;
      return d;
    }
    if (Clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::min<Clock::duration>(kRetryPause, deadline - Clock::now()));
  }
  d.role = InstanceDecision::Role::NoAnswer;
  d.message = kNoAnswer;
  return d;
}

InstanceListener::InstanceListener(int lock_fd, int listen_fd, std::filesystem::path socket,
                                   HandOverLimits limits)
    : lock_fd_(lock_fd), listen_fd_(listen_fd), socket_(std::move(socket)), limits_(limits) {
  if (::pipe2(stop_pipe_, O_CLOEXEC) != 0) stop_pipe_[0] = stop_pipe_[1] = -1;
  thread_ = std::thread([this] { serve(); });
}

InstanceListener::~InstanceListener() {
  if (stop_pipe_[1] >= 0) (void)!::write(stop_pipe_[1], "x", 1);
  if (thread_.joinable()) thread_.join();
  // Still the lock holder: the socket is ours to take away.
  ::unlink(socket_.c_str());
  ::close(listen_fd_);
  for (int fd : stop_pipe_)
    if (fd >= 0) ::close(fd);
  ::close(lock_fd_);
}

void InstanceListener::deliver_to(HandOver on_hand_over) {
  std::lock_guard lock(mutex_);
  on_hand_over_ = std::move(on_hand_over);
  if (!on_hand_over_) return;
  for (auto& [args, cwd] : pending_) on_hand_over_(std::move(args), std::move(cwd));
  pending_.clear();
}

void InstanceListener::serve() {
  for (;;) {
    pollfd p[2] = {{listen_fd_, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
    const int n = ::poll(p, stop_pipe_[0] >= 0 ? 2 : 1, -1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 || (p[1].revents & POLLIN)) return;
    if (!(p[0].revents & POLLIN)) continue;
    const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;  // the peer gave up already, or a passing shortage
    handle(fd);
    ::close(fd);
  }
}

void InstanceListener::handle(int fd) {
  if (!peer_is_this_user(fd)) return;
  // A peer that connects and then says nothing must not hold up the next.
  timeval limit{};
  limit.tv_sec = limits_.peer.count() / 1000;
  limit.tv_usec = static_cast<suseconds_t>(limits_.peer.count() % 1000) * 1000;
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  const auto deadline = Clock::now() + limits_.peer;
  std::string bytes;
  char buf[4096];
  while (bytes.size() < kLargestHandOver && Clock::now() < deadline) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    bytes.append(buf, static_cast<size_t>(n));
  }
  std::vector<std::string> args;
  std::string cwd;
  if (!decode_hand_over(bytes, args, cwd)) return;
  const char ok = 1;
  if (::send(fd, &ok, 1, MSG_NOSIGNAL) != 1) return;  // that launch gave up and says so itself
  std::lock_guard lock(mutex_);
  if (on_hand_over_)
    on_hand_over_(std::move(args), std::move(cwd));
  else
    pending_.emplace_back(std::move(args), std::move(cwd));
}

std::string encode_hand_over(const std::vector<std::string>& args, const std::string& cwd) {
  std::string out = cwd;
  out += '\0';
  for (const auto& a : args) {
    out += a;
    out += '\0';
  }
  return out;
}

bool decode_hand_over(const std::string& bytes, std::vector<std::string>& args, std::string& cwd) {
  if (bytes.empty() || bytes.back() != '\0') return false;
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '\0') continue;
    parts.push_back(bytes.substr(start, i - start));
    start = i + 1;
  }
  cwd = parts.front();
  args.assign(parts.begin() + 1, parts.end());
  return true;
}

}  // namespace pallimo
