// One running program per user: a later launch hands its argument list and
// working directory to the running one over a Unix socket only this user
// can reach, and ends.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pallimo {

// $XDG_RUNTIME_DIR/kr.velmora.pallimo.sock, else instance.sock in the
// per-user application folder.
std::optional<std::filesystem::path> instance_socket_path();

// True when a running instance took the hand-over.
bool hand_over_to_running_instance(const std::filesystem::path& socket,
                                   const std::vector<std::string>& args, const std::string& cwd);

using HandOver = std::function<void(std::vector<std::string> args, std::string cwd)>;

// Listens on a background thread for later launches; a socket left by a
// crashed instance is replaced. False when it can't listen.
bool listen_for_later_instances(const std::filesystem::path& socket, HandOver on_hand_over);

// The wire form: the working directory, then each argument, each ended by NUL.
std::string encode_hand_over(const std::vector<std::string>& args, const std::string& cwd);
bool decode_hand_over(const std::string& bytes, std::vector<std::string>& args, std::string& cwd);

}  // namespace pallimo
