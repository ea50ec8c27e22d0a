#include "commands/dispatcher.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <functional>
#include <iostream>
#include <map>

#include "shell_logic/catalogue.h"
#include "commands/desktop_services.h"
#include "commands/feed_commands.h"
#include "commands/settings_commands.h"
#include "commands/shortcut.h"
#include "app/hop.h"
#include "shell_logic/tab_tasks.h"
#include "store/records.h"

namespace pallimo {

namespace {

using json = nlohmann::json;

// Thrown by an argument reader; its text is the whole rejection.
struct ArgError {
  std::string text;
};

const char* json_type_name(const json& v) {
  switch (v.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return "boolean";
    case json::value_t::string: return "string";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned: return "integer";
    case json::value_t::number_float: return "floating point";
    case json::value_t::array: return "sequence";
    case json::value_t::object: return "map";
    default: return "value";
  }
}

class Args {
 public:
  Args(const std::string& command, const std::string& payload)
      : command_(command), payload_(json::parse(payload, nullptr, false)) {}

  std::string text(const char* key) { return required(key, "a string", &json::is_string).get<std::string>(); }
  bool flag(const char* key) { return required(key, "a boolean", &json::is_boolean).get<bool>(); }
  uint32_t tab_id(const char* key) {
    const json& v = present(key);
    if (!v.is_number_integer() || v.is_number_float() ||
        (v.is_number_unsigned() ? v.get<uint64_t>() > UINT32_MAX : v.get<int64_t>() < 0))
      fail(key, mismatch(v, "u32"));
    return static_cast<uint32_t>(v.get<uint64_t>());
  }
  std::optional<bool> optional_flag(const char* key) {
    const json* v = optional(key);
    if (!v) return std::nullopt;
    if (!v->is_boolean()) fail(key, mismatch(*v, "a boolean"));
    return v->get<bool>();
  }
  std::optional<std::string> optional_text(const char* key) {
    const json* v = optional(key);
    if (!v) return std::nullopt;
    if (!v->is_string()) fail(key, mismatch(*v, "a string"));
    return v->get<std::string>();
  }
  std::optional<std::vector<std::string>> optional_texts(const char* key) {
    const json* v = optional(key);
    if (!v) return std::nullopt;
    if (!v->is_array()) fail(key, mismatch(*v, "a sequence"));
    std::vector<std::string> out;
    for (const json& e : *v) {
      if (!e.is_string()) fail(key, mismatch(e, "a string"));
      out.push_back(e.get<std::string>());
    }
    return out;
  }
  std::optional<std::vector<Sub>> optional_subs(const char* key) {
    const json* v = optional(key);
    if (!v) return std::nullopt;
    if (!v->is_array()) fail(key, mismatch(*v, "a sequence"));
    auto subs = read_sub_list_json(v->dump());
    if (!subs) fail(key, "a subscription is missing a required field or has one of the wrong type");
    return subs;
  }

 private:
  [[noreturn]] void fail(const char* key, const std::string& detail) {
    throw ArgError{"invalid args `" + std::string(key) + "` for command `" + command_ + "`: " + detail};
  }
  static std::string mismatch(const json& v, const char* expected) {
    std::string shown = v.is_null() ? "" : " " + v.dump();
    if (shown.size() > 60) shown = shown.substr(0, 57) + "...";
    return std::string("invalid type: ") + json_type_name(v) + shown + ", expected " + expected;
  }
  const json* lookup(const char* key) const {
    if (!payload_.is_object()) return nullptr;
    auto it = payload_.find(key);
    return it == payload_.end() ? nullptr : &*it;
  }
  const json& present(const char* key) {
    const json* v = lookup(key);
    if (!v) fail(key, "command " + command_ + " missing required key " + key);
    return *v;
  }
  const json& required(const char* key, const char* expected, bool (json::*is)() const noexcept) {
    const json& v = present(key);
    if (!(v.*is)()) fail(key, mismatch(v, expected));
    return v;
  }
  const json* optional(const char* key) const {
    const json* v = lookup(key);
    return v && !v->is_null() ? v : nullptr;
  }

  std::string command_;
  json payload_;
};

std::string json_string(const std::string& text) {
  std::string out;
  append_json_string(out, text);
  return out;
}

// Replies null at once; the work hops to the event loop after the reply.
std::string hop_reply(App& app, std::string log_name, std::function<TaskResult()> task,
                      bool reports_own_failures = false) {
  hop(app, std::move(log_name), std::move(task), reports_own_failures);
  return "null";
}

using Body = std::function<std::string(App&, Args&)>;

const std::map<std::string, Body, std::less<>>& commands() {
  static const std::map<std::string, Body, std::less<>> table = {
      {"subs", [](App& a, Args& r) { return cmd_subs(a, r.optional_subs("set")); }},
      {"channels", [](App& a, Args& r) { return cmd_channels(a, r.optional_texts("set")); }},
      {"scan_sub", [](App& a, Args& r) { return cmd_scan_sub(a, r.text("id")); }},
      {"feed_scan_now", [](App& a, Args&) { return cmd_feed_scan_now(a); }},
      {"feed_rooms", [](App& a, Args& r) { return cmd_feed_rooms(a, r.optional_flag("hidden")); }},
      {"feed_items", [](App& a, Args& r) { return cmd_feed_items(a, r.text("cid")); }},
      {"feed_read", [](App& a, Args& r) { return cmd_feed_read(a, r.text("cid")); }},
      {"feed_read_all", [](App& a, Args&) { return cmd_feed_read_all(a); }},
      {"feed_hide",
       [](App& a, Args& r) {
         std::string cid = r.text("cid");
         return cmd_feed_hide(a, cid, r.flag("on"));
       }},
      {"feed_save",
       [](App& a, Args& r) {
         std::string cid = r.text("cid");
         std::string id = r.text("id");
         return cmd_feed_save(a, cid, id, r.flag("on"));
       }},
      {"feed_delete",
       [](App& a, Args& r) {
         std::string cid = r.text("cid");
         std::string id = r.text("id");
         return cmd_feed_delete(a, cid, id, r.flag("on"));
       }},
      {"feed_saved", [](App& a, Args&) { return cmd_feed_saved(a); }},
      {"feed_trash", [](App& a, Args&) { return cmd_feed_trash(a); }},
      {"feed_trash_empty", [](App& a, Args&) { return cmd_feed_trash_empty(a); }},
      {"feed_mute", [](App& a, Args& r) { return cmd_feed_mute(a, r.optional_flag("on")); }},
      {"os_toast", [](App& a, Args& r) { return cmd_os_toast(a, r.optional_flag("on")); }},
      {"notif_size", [](App& a, Args& r) { return cmd_notif_size(a, r.optional_text("set")); }},
      {"login_state", [](App& a, Args& r) { return cmd_login_state(a, r.optional_flag("done")); }},
      {"autostart", [](App& a, Args& r) { return cmd_autostart(a, r.optional_flag("on")); }},
      {"toast_test", [](App& a, Args&) { return cmd_toast_test(a); }},
      {"toast_close", [](App& a, Args&) { return cmd_toast_close(a); }},
      {"open_external", [](App& a, Args& r) { return cmd_open_external(a, r.text("url")); }},
      {"debug_log", [](App& a, Args& r) { return cmd_debug_log(a, r.text("msg")); }},
      {"naver_logout",
       [](App& a, Args&) { return hop_reply(a, "naver_logout", [&a] { return naver_logout_task(a); }, true); }},
      {"get_state", [](App& a, Args&) { return write_ui_state(ui_state_snapshot(a.state)); }},
      {"front_ready", [](App& a, Args&) { return hop_reply(a, "front_ready", [&a] { return front_ready_task(a); }); }},
      {"set_overlay",
       [](App& a, Args& r) {
         std::string kind = r.text("kind");
         return hop_reply(a, "set_overlay", [&a, kind] { return set_overlay_task(a, kind); });
       }},
      {"tab_new",
       [](App& a, Args& r) {
         std::string url = r.text("url");
         return hop_reply(a, "tab_new", [&a, url] { return tab_new_task(a, url); });
       }},
      {"tab_close",
       [](App& a, Args& r) {
         uint32_t id = r.tab_id("id");
         return hop_reply(a, "tab_close", [&a, id] { return tab_close_task(a, id); });
       }},
      {"tab_activate",
       [](App& a, Args& r) {
         uint32_t id = r.tab_id("id");
         return hop_reply(a, "tab_activate", [&a, id] { return tab_activate_task(a, id); });
       }},
      {"navigate",
       [](App& a, Args& r) {
         std::string url = r.text("url");
         return hop_reply(a, "navigate", [&a, url] { return navigate_task(a, url); });
       }},
      {"toggle_desktop",
       [](App& a, Args&) { return hop_reply(a, "toggle_desktop", [&a] { return toggle_desktop_task(a); }); }},
      {"nav_back", [](App& a, Args&) { return hop_reply(a, "nav", [&a] { return nav_task(a, HistoryStep::Back); }); }},
      {"nav_forward", [](App& a, Args&) { return hop_reply(a, "nav", [&a] { return nav_task(a, HistoryStep::Forward); }); }},
      {"nav_reload", [](App& a, Args&) { return hop_reply(a, "nav", [&a] { return nav_task(a, HistoryStep::Reload); }); }},
      {"get_communities", [](App& a, Args&) { return cmd_get_communities(a); }},
  };
  return table;
}

}  // namespace

bool invoke_handler(App& app, Invoke& call) {
  if (call.command == "create_shortcut") {
    ShortcutResult result = cmd_create_shortcut(app);
    call.reply(result.ok, json_string(result.text));
    return true;
  }
  const auto& table = commands();
  auto it = table.find(call.command);
  if (it == table.end()) return false;
  Args args(call.command, call.payload_json);
  std::string reply;
  try {
    reply = it->second(app, args);
  } catch (const ArgError& e) {
    call.reply(false, json_string(e.text));
    return true;
  }
  call.reply(true, reply);
  return true;
}

std::vector<std::string> command_names() {
  std::vector<std::string> names{"create_shortcut"};
  for (const auto& [name, body] : commands()) names.push_back(name);
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace pallimo
