#include "util/single_instance.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "config/config.h"
#include "util/paths.h"

namespace pallimo {

namespace {

bool fill_address(const std::filesystem::path& socket, sockaddr_un& addr) {
  const std::string p = socket.string();
  if (p.size() >= sizeof(addr.sun_path)) return false;
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, p.c_str(), p.size() + 1);
  return true;
}

bool write_all(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Only a process of this same user may hand anything over.
bool peer_is_this_user(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::getuid();
}

void serve(int listener, HandOver on_hand_over) {
  for (;;) {
    int fd = ::accept(listener, nullptr, nullptr);
    if (fd < 0) {
      if (errno == EINTR) continue;
      return;
    }
    std::string bytes;
    if (peer_is_this_user(fd)) {
      char buf[4096];
      // A hand-over is a few hundred bytes; a peer that sends more is cut off.
      while (bytes.size() < (1u << 20)) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        bytes.append(buf, static_cast<size_t>(n));
      }
    }
    std::vector<std::string> args;
    std::string cwd;
    if (!bytes.empty() && decode_hand_over(bytes, args, cwd)) {
      const char ok = 1;
      (void)!::write(fd, &ok, 1);
      on_hand_over(std::move(args), std::move(cwd));
    }
    ::close(fd);
  }
}

}  // namespace

std::optional<std::filesystem::path> instance_socket_path() {
  const std::string name = std::string(config::kIdentifier) + ".sock";
  if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run && run[0] == '/') {
    struct stat st{};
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

bool hand_over_to_running_instance(const std::filesystem::path& socket,
                                   const std::vector<std::string>& args, const std::string& cwd) {
  sockaddr_un addr;
  if (!fill_address(socket, addr)) return false;
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  bool handed = false;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      write_all(fd, encode_hand_over(args, cwd))) {
    ::shutdown(fd, SHUT_WR);
    char ok = 0;
    handed = ::read(fd, &ok, 1) == 1 && ok == 1;
  }
  ::close(fd);
  return handed;
}

bool listen_for_later_instances(const std::filesystem::path& socket, HandOver on_hand_over) {
  sockaddr_un addr;
  if (!fill_address(socket, addr)) return false;
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  // Nobody answered on it, so a socket file there is a crashed instance's.
  ::unlink(addr.sun_path);
  const mode_t old = ::umask(0077);
  const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::umask(old);
  if (!bound || ::listen(fd, 8) != 0) {
    ::close(fd);
    return false;
  }
  std::thread(serve, fd, std::move(on_hand_over)).detach();
  return true;
}

}  // namespace pallimo
