/*
 * Turns a page's invoke call into a command reply. invoke_handler looks the command name up in a
 * fixed table, and the entry reads its arguments from one Args parse of the JSON payload.
 * with_args runs the command only when every argument could be read, else the first rejection
 * becomes the reply. A body's text goes back as the ok reply and an error as a JSON string with ok
 * false. Commands that touch web views go through hop_reply, replying null at once while their
 * work runs later on the event loop.
 */
#include "commands/dispatcher.h"

#include <simdjson.h>

#include <algorithm>
#include <functional>
#include <iostream>
#include <map>

#include "app/hop.h"
#include "commands/desktop_services.h"
#include "commands/feed_commands.h"
#include "commands/settings_commands.h"
#include "commands/shortcut.h"
#include "shell_logic/catalogue.h"
#include "shell_logic/tab_tasks.h"
#include "store/record_reader.h"
#include "store/records.h"
#include "util/json_writer.h"

namespace pallimo {

namespace {

using simdjson::dom::element;
using simdjson::dom::element_type;

// Names the JSON type in rejection messages, falling back to "value" for a type outside these
// cases.
const char* json_type_name(const element& v) {
  switch (v.type()) {
    case element_type::NULL_VALUE: return "null";
    case element_type::BOOL: return "boolean";
    case element_type::STRING: return "string";
    case element_type::INT64:
    case element_type::UINT64: return "integer";
    case element_type::DOUBLE: return "floating point";
    case element_type::ARRAY: return "sequence";
    case element_type::OBJECT: return "map";
  }
  return "value";
}

// Only for a value known to be a string.
std::string text_of(const element& v) { return std::string(v.get_string().value_unsafe()); }

// The payload is parsed once; every argument is read from that parse.
class Args {
 public:
  Args(const std::string& command, const std::string& payload) : command_(command) {
    // parser_ is a member because payload_ and every element read from it point into the parser's
    // buffers, which must live as long as this Args.
    auto root = parse_json(parser_, payload);
    // Only a payload that parses as a JSON object counts; for anything else every key reads as
    // missing, so required arguments are refused and optional ones read as absent.
    if (root.ok() && !root->get_object().get(payload_)) has_payload_ = true;
  }

  // Each reader gives the argument's value, or the whole rejection.
  Result<std::string> text(const char* key) {
    const element* v = lookup(key);
    if (!v) return missing(key);
    if (!v->is_string()) return fail(key, mismatch(*v, "a string"));
    // The string is copied out, so the value stays good after later lookups overwrite found_.
    return text_of(*v);
  }
  Result<bool> flag(const char* key) {
    const element* v = lookup(key);
    if (!v) return missing(key);
    if (!v->is_bool()) return fail(key, mismatch(*v, "a boolean"));
    return v->get_bool().value_unsafe();
  }
  Result<uint32_t> tab_id(const char* key) {
    const element* v = lookup(key);
    if (!v) return missing(key);
    std::uint64_t id = 0;
    const bool whole = v->type() == element_type::INT64 || v->type() == element_type::UINT64;
    // get_uint64 refuses a negative integer.
    if (!whole || v->get_uint64().get(id) || id > UINT32_MAX) return fail(key, mismatch(*v, "u32"));
    return static_cast<uint32_t>(id);
  }
  Result<std::optional<bool>> optional_flag(const char* key) {
    const element* v = optional(key);
    // A missing key and a null value both read as no value.
    if (!v) return std::optional<bool>();
    if (!v->is_bool()) return fail(key, mismatch(*v, "a boolean"));
    return std::optional<bool>(v->get_bool().value_unsafe());
  }
  Result<std::optional<std::string>> optional_text(const char* key) {
    const element* v = optional(key);
    if (!v) return std::optional<std::string>();
    if (!v->is_string()) return fail(key, mismatch(*v, "a string"));
    return std::optional<std::string>(text_of(*v));
  }
  Result<std::optional<std::vector<std::string>>> optional_texts(const char* key) {
    const element* v = optional(key);
    if (!v) return std::optional<std::vector<std::string>>();
    simdjson::dom::array entries;
    // Entries are checked in order, and the first one that isn't a string refuses the whole list.
    if (v->get_array().get(entries)) return fail(key, mismatch(*v, "a sequence"));
    std::vector<std::string> out;
    for (element e : entries) {
      if (!e.is_string()) return fail(key, mismatch(e, "a string"));
      out.push_back(text_of(e));
    }
    return std::optional<std::vector<std::string>>(std::move(out));
  }
  Result<std::optional<std::vector<Sub>>> optional_subs(const char* key) {
    const element* v = optional(key);
    if (!v) return std::optional<std::vector<Sub>>();
    if (!v->is_array()) return fail(key, mismatch(*v, "a sequence"));
    std::vector<Sub> subs;
    // read_sub_list judges the entries; any failure refuses the list with one general message that
    // names no entry.
    if (!read_sub_list(*v, subs))
      return fail(key, "a subscription is missing a required field or has one of the wrong type");
    return std::optional<std::vector<Sub>>(std::move(subs));
  }

 private:
  Error fail(const char* key, const std::string& detail) const {
    return Error("invalid args `" + std::string(key) + "` for command `" + command_ +
                 "`: " + detail);
  }
  // For example, a tab_close without id is refused with: invalid args `id` for command
  // `tab_close`: command tab_close missing required key id.
  Error missing(const char* key) const {
    return fail(key, "command " + command_ + " missing required key " + key);
  }
  static std::string mismatch(const element& v, const char* expected) {
    // A null shows no value; any other value is shown minified and, past 60 characters, cut to 57
    // plus three dots, giving for example: invalid type: string "abc", expected u32.
    std::string shown = v.is_null() ? "" : " " + simdjson::minify(v);
    if (shown.size() > 60) shown = shown.substr(0, 57) + "...";
    return std::string("invalid type: ") + json_type_name(v) + shown + ", expected " + expected;
  }
  // A key given twice counts with its last value.
  const element* lookup(const char* key) {
    if (!has_payload_) return nullptr;
    bool found = false;
    // The pointer given back is to found_, so it stays valid only until the next lookup on this
    // Args.
    for (auto member : payload_) {
      if (member.key == key) {
        found_ = member.value;
        found = true;
      }
    }
    return found ? &found_ : nullptr;
  }
  const element* optional(const char* key) {
    const element* v = lookup(key);
    return v && !v->is_null() ? v : nullptr;
  }

  std::string command_;
  simdjson::dom::parser parser_;
  simdjson::dom::object payload_;
  bool has_payload_ = false;
  element found_;  // the value lookup last gave
};

std::string json_string(const std::string& text) {
  std::string out;
  // append_json_string writes the text as a JSON string value, which is the form the error replies
  // and the shortcut reply take.
  append_json_string(out, text);
  return out;
}

// Runs a command's body with its arguments' values when every one could be
// read, else refuses with the first that could not.
template <typename Body, typename... T>
Result<std::string> with_args(Body body, Result<T>... args) {
  const Error* refused = nullptr;
  // Left to right; the first failure stays.
  ((refused = refused ? refused : args.ok() ? nullptr : &args.error()), ...);
  if (refused) return *refused;
  // Values are moved into the body only after all of them passed, so a body gets plain values,
  // never Results.
  return body(std::move(*args)...);
}

// Replies null at once; the work hops to the event loop after the reply.
std::string hop_reply(App& app, std::string log_name, std::function<Result<void>()> task,
                      bool reports_own_failures = false) {
  // The caller gets null before the task has run, so a failure of the task never reaches the
  // page's reply.
  hop(app, std::move(log_name), std::move(task), reports_own_failures);
  return "null";
}

using Body = std::function<Result<std::string>(App&, Args&)>;

const std::map<std::string, Body, std::less<>>& commands() {
  // Built on the first call and kept for the process; std::less<> lets find take any string-like
  // key.
  static const std::map<std::string, Body, std::less<>> table = {
      {"subs",
       [](App& a, Args& r) {
         // A direct command's reply is the text its cmd_ function returns, passed through
         // unchanged.
         return with_args([&a](auto set) { return cmd_subs(a, std::move(set)); },
                          r.optional_subs("set"));
       }},
      {"channels",
       [](App& a, Args& r) {
         return with_args([&a](auto set) { return cmd_channels(a, set); }, r.optional_texts("set"));
       }},
      {"scan_sub",
       [](App& a, Args& r) {
         return with_args([&a](auto id) { return cmd_scan_sub(a, id); }, r.text("id"));
       }},
      {"feed_scan_now", [](App& a, Args&) { return cmd_feed_scan_now(a); }},
      {"feed_rooms",
       [](App& a, Args& r) {
         return with_args([&a](auto hidden) { return cmd_feed_rooms(a, hidden); },
                          r.optional_flag("hidden"));
       }},
      {"feed_items",
       [](App& a, Args& r) {
         return with_args([&a](auto cid) { return cmd_feed_items(a, cid); }, r.text("cid"));
       }},
      {"feed_read",
       [](App& a, Args& r) {
         return with_args([&a](auto cid) { return cmd_feed_read(a, cid); }, r.text("cid"));
       }},
      {"feed_read_all", [](App& a, Args&) { return cmd_feed_read_all(a); }},
      {"feed_hide",
       [](App& a, Args& r) {
         return with_args([&a](auto cid, auto on) { return cmd_feed_hide(a, cid, on); },
                          r.text("cid"), r.flag("on"));
       }},
      {"feed_save",
       [](App& a, Args& r) {
         return with_args(
             [&a](auto cid, auto id, auto on) { return cmd_feed_save(a, cid, id, on); },
             r.text("cid"), r.text("id"), r.flag("on"));
       }},
      {"feed_delete",
       [](App& a, Args& r) {
         return with_args(
             [&a](auto cid, auto id, auto on) { return cmd_feed_delete(a, cid, id, on); },
             r.text("cid"), r.text("id"), r.flag("on"));
       }},
      {"feed_saved", [](App& a, Args&) { return cmd_feed_saved(a); }},
      {"feed_trash", [](App& a, Args&) { return cmd_feed_trash(a); }},
      {"feed_trash_empty", [](App& a, Args&) { return cmd_feed_trash_empty(a); }},
      {"feed_mute",
       [](App& a, Args& r) {
         return with_args([&a](auto on) { return cmd_feed_mute(a, on); }, r.optional_flag("on"));
       }},
      {"os_toast",
       [](App& a, Args& r) {
         return with_args([&a](auto on) { return cmd_os_toast(a, on); }, r.optional_flag("on"));
       }},
      {"notif_size",
       [](App& a, Args& r) {
         return with_args([&a](auto set) { return cmd_notif_size(a, set); },
                          r.optional_text("set"));
       }},
      {"login_state",
       [](App& a, Args& r) {
         return with_args([&a](auto done) { return cmd_login_state(a, done); },
                          r.optional_flag("done"));
       }},
      {"autostart",
       [](App& a, Args& r) {
         return with_args([&a](auto on) { return cmd_autostart(a, on); }, r.optional_flag("on"));
       }},
      {"toast_test", [](App& a, Args&) { return cmd_toast_test(a); }},
      {"toast_close", [](App& a, Args&) { return cmd_toast_close(a); }},
      {"open_external",
       [](App& a, Args& r) {
         return with_args([&a](auto url) { return cmd_open_external(a, url); }, r.text("url"));
       }},
      {"debug_log",
       [](App& a, Args& r) {
         return with_args([&a](auto msg) { return cmd_debug_log(a, msg); }, r.text("msg"));
       }},
      {"naver_logout",
       [](App& a, Args&) {
         // naver_logout_task reports its own failures, so hop logs nothing more for it.
         return hop_reply(
             a, "naver_logout", [&a] { return naver_logout_task(a); }, true);
       }},
      {"get_state", [](App& a, Args&) { return write_ui_state(ui_state_snapshot(a.state)); }},
      {"front_ready",
       [](App& a, Args&) {
         return hop_reply(a, "front_ready", [&a] { return front_ready_task(a); });
       }},
      {"set_overlay",
       [](App& a, Args& r) {
         return with_args(
             [&a](std::string kind) {
               // kind is captured by value because the task runs after this command has returned
               // and its Args is gone; url and id are captured the same way below.
               return hop_reply(a, "set_overlay", [&a, kind] { return set_overlay_task(a, kind); });
             },
             r.text("kind"));
       }},
      {"tab_new",
       [](App& a, Args& r) {
         return with_args(
             [&a](std::string url) {
               return hop_reply(a, "tab_new", [&a, url] { return tab_new_task(a, url); });
             },
             r.text("url"));
       }},
      {"tab_close",
       [](App& a, Args& r) {
         return with_args(
             [&a](uint32_t id) {
               // The id has already passed tab_id's range check before the hop.
               return hop_reply(a, "tab_close", [&a, id] { return tab_close_task(a, id); });
             },
             r.tab_id("id"));
       }},
      {"tab_activate",
       [](App& a, Args& r) {
         return with_args(
             [&a](uint32_t id) {
               return hop_reply(a, "tab_activate", [&a, id] { return tab_activate_task(a, id); });
             },
             r.tab_id("id"));
       }},
      {"navigate",
       [](App& a, Args& r) {
         return with_args(
             [&a](std::string url) {
               return hop_reply(a, "navigate", [&a, url] { return navigate_task(a, url); });
             },
             r.text("url"));
       }},
      {"toggle_desktop",
       [](App& a, Args&) {
         return hop_reply(a, "toggle_desktop", [&a] { return toggle_desktop_task(a); });
       }},
      {"nav_back",
       [](App& a, Args&) {
         // The three history commands share the log name nav.
         return hop_reply(a, "nav", [&a] { return nav_task(a, HistoryStep::Back); });
       }},
      {"nav_forward",
       [](App& a, Args&) {
         return hop_reply(a, "nav", [&a] { return nav_task(a, HistoryStep::Forward); });
       }},
      {"nav_reload",
       [](App& a, Args&) {
         return hop_reply(a, "nav", [&a] { return nav_task(a, HistoryStep::Reload); });
       }},
      {"get_communities", [](App& a, Args&) { return cmd_get_communities(a); }},
      {"create_shortcut",
       [](App& a, Args&) -> Result<std::string> {
         Result<std::string> written = cmd_create_shortcut(a);
         // An error passes through as the command's rejection; a result is quoted as a JSON string
         // for the reply.
         if (!written.ok()) return written;
         return json_string(*written);
       }},
  };
  return table;
}

}  // namespace

// Gives false only for an unknown command, which leaves that call unanswered here for the caller
// to handle; each known command is answered by exactly one reply.
bool invoke_handler(App& app, Invoke& call) {
  const auto& table = commands();
  auto it = table.find(call.command);
  if (it == table.end()) return false;
  // A fresh Args for each call parses the payload once, however many arguments the command reads.
  Args args(call.command, call.payload_json);
  const Result<std::string> reply = it->second(app, args);
  // The body's text is sent as it stands; the bodies here give JSON text such as null, true or a
  // quoted string.
  if (reply.ok())
    call.reply(true, *reply);
  else
    call.reply(false, json_string(reply.error().message()));
  return true;
}

std::vector<std::string> command_names() {
  std::vector<std::string> names;
  for (const auto& [name, body] : commands()) names.push_back(name);
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace pallimo
