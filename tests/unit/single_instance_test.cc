/*
 * Tests the single-instance handshake. decide_instance either takes the lock and becomes First
 * with a listener, hands its arguments and working folder to the running instance, gives up with
 * NoAnswer after waiting, or reports Unusable. Tests play the running side by hand, holding the
 * lock with flock and binding a bare Unix socket, to reach the waiting and crash cases. Received
 * gathers what a listener delivers. Hand-overs that arrive before deliver_to is called are kept
 * and passed on in order.
 */
#include "util/single_instance.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <barrier>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <thread>

#include "support/temp_dir.h"

namespace pallimo {
namespace {

namespace fs = std::filesystem;
using Role = InstanceDecision::Role;
using namespace std::chrono_literals;

// Short limits so the waits that must end do so quickly.
constexpr HandOverLimits kQuick{300ms, 200ms};

// Collects what the running instance is handed.
struct Received {
  // Guards args and cwds, which deliveries fill while the test waits.
  std::mutex m;
  std::condition_variable cv;
  std::vector<std::vector<std::string>> args;
  std::vector<std::string> cwds;

  // Returns the HandOver callback; each call appends one launch's arguments and folder under the
  // lock and wakes wait_for.
  HandOver sink() {
    return [this](std::vector<std::string> a, std::string cwd) {
      std::lock_guard lock(m);
      args.push_back(std::move(a));
      cwds.push_back(std::move(cwd));
      cv.notify_all();
    };
  }
  // True once n launches have arrived; false after 5 seconds, which the tests turn into a failure.
  bool wait_for(size_t n) {
    std::unique_lock lock(m);
    return cv.wait_for(lock, 5s, [&] { return args.size() >= n; });
  }
};

// Takes the lock as a running instance would, without the listener.
int hold_lock(const fs::path& socket) {
  // LOCK_NB makes this fail rather than wait if the lock is already held; the lock lasts until fd
  // is closed.
  int fd = ::open(instance_lock_path(socket).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  return fd;
}

// Binds without listening, so connects to the path are refused; closing the fd leaves the socket
// file behind, as a crash would.
int bound_socket(const fs::path& socket) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strcpy(addr.sun_path, socket.c_str());
  EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  return fd;
}

// The first launch must keep group and others off the socket. Two launches hand over before any
// sink is set, and an empty last argument and a non-ASCII query must come through unchanged.
TEST(SingleInstance, LaterLaunchesHandOverInOrderAndAreKeptUntilDelivery) {
  testing::TempDir dir;
  const auto socket = dir.path() / "p.sock";
  InstanceDecision first = decide_instance(socket, {"/usr/bin/Pallimo"}, "/");
  ASSERT_EQ(first.role, Role::First) << first.message;
  EXPECT_EQ(fs::status(socket).permissions() & (fs::perms::group_all | fs::perms::others_all),
            fs::perms::none);

  const std::vector<std::string> one = {"/usr/bin/Pallimo", "--site", "https://a.b/?x=1&y=한글",
                                        ""};
  const std::vector<std::string> two = {"/usr/bin/Pallimo"};
  EXPECT_EQ(decide_instance(socket, one, "/home/user").role, Role::HandedOver);
  EXPECT_EQ(decide_instance(socket, two, "/tmp").role, Role::HandedOver);

  // Both arrived while the program was still starting: kept, then given in order.
  Received got;
  first.listener->deliver_to(got.sink());
  ASSERT_TRUE(got.wait_for(2));
  EXPECT_EQ(got.args[0], one);
  EXPECT_EQ(got.cwds[0], "/home/user");
  EXPECT_EQ(got.args[1], two);

  // Once delivery has begun, a later hand-over goes straight to the sink.
  EXPECT_EQ(decide_instance(socket, {"x", "--site", "https://c.d"}, "/").role, Role::HandedOver);
  ASSERT_TRUE(got.wait_for(3));
  EXPECT_EQ(got.args[2], (std::vector<std::string>{"x", "--site", "https://c.d"}));
}

// Fifty rounds of three launches released together by a barrier; each round must end with one
// First and two hand-overs to it.
TEST(SingleInstance, ThreeLaunchesAtTheSameInstantMakeOneRunningInstance) {
  testing::TempDir dir;
  const auto socket = dir.path() / "p.sock";
  for (int round = 0; round < 50; ++round) {
    std::barrier start(3);
    InstanceDecision decisions[3];
    std::vector<std::thread> launches;
    for (int i = 0; i < 3; ++i)
      launches.emplace_back([&, i] {
        start.arrive_and_wait();
        decisions[i] = decide_instance(socket, {"p", std::to_string(i)}, "/");
      });
    for (auto& t : launches) t.join();

    int firsts = 0, handed = 0;
    InstanceDecision* running = nullptr;
    for (auto& d : decisions) {
      if (d.role == Role::First) ++firsts, running = &d;
      if (d.role == Role::HandedOver) ++handed;
    }
    ASSERT_EQ(firsts, 1) << "round " << round;
    ASSERT_EQ(handed, 2) << "round " << round;
    Received got;
    running->listener->deliver_to(got.sink());
    ASSERT_TRUE(got.wait_for(2)) << "round " << round;
  }  // the round's running instance ends here and lets go of the lock
}

// Whoever takes the lock clears a leftover socket, a file or an empty folder at the path. A folder
// with contents is kept, and the start is Unusable.
TEST(SingleInstance, OnlyTheLockHolderReplacesWhatIsAtTheSocketPath) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> make;
    Role role;
  };
  const Case cases[] = {
      {"a socket left by a crash", [](const fs::path& p) { ::close(bound_socket(p)); },
       Role::First},
      {"a file", [](const fs::path& p) { std::ofstream(p) << "x"; }, Role::First},
      {"an empty folder", [](const fs::path& p) { fs::create_directory(p); }, Role::First},
      {"a folder with something in it",
       [](const fs::path& p) {
         fs::create_directory(p);
         std::ofstream(p / "keep") << "x";
       },
       Role::Unusable},
  };
  for (const Case& c : cases) {
    testing::TempDir dir;
    const auto socket = dir.path() / "p.sock";
    c.make(socket);

    // While another holds the lock the path is left as it is.
    const int held = hold_lock(socket);
    InstanceDecision waiting = decide_instance(socket, {"p"}, "/", kQuick);
    EXPECT_EQ(waiting.role, Role::NoAnswer) << c.what;
    EXPECT_TRUE(fs::exists(fs::symlink_status(socket))) << c.what;
    ::close(held);

    InstanceDecision d = decide_instance(socket, {"p"}, "/", kQuick);
    EXPECT_EQ(d.role, c.role) << c.what << ": " << d.message;
    if (c.role == Role::First) {
      EXPECT_TRUE(fs::is_socket(socket)) << c.what;
      // d is still alive here, so its listener answers this later launch.
      EXPECT_EQ(decide_instance(socket, {"p"}, "/", kQuick).role, Role::HandedOver) << c.what;
    } else {
      EXPECT_NE(d.message.find("[시작] 실행 확인 파일을 쓸 수 없습니다: " + socket.string()),
                std::string::npos)
          << d.message;
      EXPECT_TRUE(fs::exists(socket / "keep"));
      // The lock went with the failed start: the next launch tries afresh.
      EXPECT_EQ(decide_instance(socket, {"p"}, "/", kQuick).role, Role::Unusable);
    }
  }
}

// A folder where the lock file should be makes the open fail. The start ends as Unusable, names
// the lock path and creates no socket.
TEST(SingleInstance, ALockFileThatCannotBeOpenedEndsTheStart) {
  testing::TempDir dir;
  const auto socket = dir.path() / "p.sock";
  fs::create_directory(instance_lock_path(socket));
  InstanceDecision d = decide_instance(socket, {"p"}, "/", kQuick);
  EXPECT_EQ(d.role, Role::Unusable);
  EXPECT_NE(d.message.find(instance_lock_path(socket).string()), std::string::npos) << d.message;
  EXPECT_FALSE(fs::exists(socket)) << "no socket without the lock";
}

TEST(SingleInstance, ARunningOneThatDoesNotAnswerEndsTheLaunchWithItsLine) {
  testing::TempDir dir;
  const auto socket = dir.path() / "p.sock";
  // Holds the lock and listens but never accepts, as a stopped process does.
  const int held = hold_lock(socket);
  const int listening = bound_socket(socket);
  // A backlog of 8 lets connect succeed with nobody accepting, so the launch waits out kQuick's
  // limits before giving up.
  ASSERT_EQ(::listen(listening, 8), 0);
  InstanceDecision d = decide_instance(socket, {"p"}, "/", kQuick);
  EXPECT_EQ(d.role, Role::NoAnswer);
  EXPECT_EQ(d.message, "[시작] 실행 중인 팔리모가 응답하지 않습니다");
  ::close(listening);

  // Holds the lock and never binds at all.
  ::unlink(socket.c_str());
  // With the socket file gone there is nothing to connect to; because the lock is still held, the
  // launch ends the same way.
  EXPECT_EQ(decide_instance(socket, {"p"}, "/", kQuick).role, Role::NoAnswer);
  ::close(held);
}

// The listener appears 150 ms in, well within the 2000 ms limit, so the launch must wait for it
// rather than end with NoAnswer.
TEST(SingleInstance, ALaunchWaitsForTheSocketOfOneStillStarting) {
  testing::TempDir dir;
  const auto socket = dir.path() / "p.sock";
  const int held = hold_lock(socket);
  std::unique_ptr<InstanceListener> listener;
  Received got;
  std::thread starting([&] {
    std::this_thread::sleep_for(150ms);
    const int fd = bound_socket(socket);
    ::listen(fd, 8);
    // Built from the held lock fd and the listening socket, so the test's thread plays a starting
    // instance.
    listener = std::make_unique<InstanceListener>(held, fd, socket, kQuick);
    listener->deliver_to(got.sink());
  });
  InstanceDecision d = decide_instance(socket, {"p", "late"}, "/", {2000ms, 200ms});
  starting.join();
  EXPECT_EQ(d.role, Role::HandedOver);
  ASSERT_TRUE(got.wait_for(1));
  EXPECT_EQ(got.args[0], (std::vector<std::string>{"p", "late"}));
}

// The lock is released 150 ms in, with no socket ever made; the waiting launch must take the lock
// and start as First.
TEST(SingleInstance, ALaunchTakesOverWhenTheHolderGoesAwayMeanwhile) {
  testing::TempDir dir;
  const auto socket = dir.path() / "p.sock";
  const int held = hold_lock(socket);
  std::thread ending([&] {
    std::this_thread::sleep_for(150ms);
    ::close(held);
  });
  InstanceDecision d = decide_instance(socket, {"p"}, "/", {2000ms, 200ms});
  ending.join();
  EXPECT_EQ(d.role, Role::First) << d.message;
}

// A client that connects and sends nothing must not block the listener: the next launch still gets
// through within 2000 ms, and only its arguments arrive.
TEST(SingleInstance, APeerThatSaysNothingDoesNotHoldUpTheNext) {
  testing::TempDir dir;
  const auto socket = dir.path() / "p.sock";
  InstanceDecision first = decide_instance(socket, {"p"}, "/", kQuick);
  ASSERT_EQ(first.role, Role::First);
  Received got;
  first.listener->deliver_to(got.sink());

  const int silent = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strcpy(addr.sun_path, socket.c_str());
  ASSERT_EQ(::connect(silent, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  EXPECT_EQ(decide_instance(socket, {"p", "next"}, "/", {2000ms, 200ms}).role, Role::HandedOver);
  ASSERT_TRUE(got.wait_for(1));
  EXPECT_EQ(got.args.size(), 1u) << "the silent peer handed nothing over";
  ::close(silent);
}

// Empty input and bytes without a terminator are rejected; an encoded hand-over decodes back to
// the same arguments, blank included, and the same folder.
TEST(SingleInstance, WireForm) {
  std::vector<std::string> args;
  std::string cwd;
  EXPECT_FALSE(decode_hand_over("", args, cwd));
  EXPECT_FALSE(decode_hand_over(std::string("abc"), args, cwd)) << "unterminated";
  EXPECT_TRUE(decode_hand_over(encode_hand_over({"x", "y z"}, "/d"), args, cwd));
  EXPECT_EQ(cwd, "/d");
  EXPECT_EQ(args, (std::vector<std::string>{"x", "y z"}));
}

}  // namespace
}  // namespace pallimo
