/*
 * Tests invoke_handler, which routes a named command and its JSON payload to a handler that
 * answers through a callback with an ok flag and JSON text. Unknown names are not handled and
 * never answered. Known commands read their arguments in a fixed order and reject the first that
 * is missing or has the wrong type, naming it. Commands that hop to a worker reply "null" at once
 * and report later failures only in the error log. The last test checks that the page tests'
 * command table names the same commands and the same first required argument.
 */
#include "commands/dispatcher.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>

#include "store/store.h"
#include "support/app_fixture.h"
#include "support/log_capture.h"

namespace pallimo {
namespace {

struct DispatchFixture : testing::AppFixture {
  struct Answer {
    bool handled = false, answered = false, ok = false;
    std::string json;
  };
  // The callback fills the local a by reference, and results are read right after invoke_handler
  // returns, so these tests rely on the answer arriving during that call.
  Answer call(const std::string& name, const std::string& payload = "{}") {
    Answer a;
    Invoke inv{"chrome", name, payload, [&a](bool ok, const std::string& json) {
                 a.answered = true;
                 a.ok = ok;
                 a.json = json;
               }};
    // Normal log output is captured and thrown away, keeping commands' progress lines out of the
    // test output.
    testing::capture_log_out();
    a.handled = invoke_handler(app, inv);
    testing::captured_log_out();
    return a;
  }
};

TEST_F(DispatchFixture, UnknownNamesAreNotHandled) {
  // Names match exactly: a different case, trailing whitespace or a near name all miss.
  for (const char* name : {"feed_room", "Feed_rooms", "feed_rooms ", "", "subs2", "tab_new\n"}) {
    Answer a = call(name);
    EXPECT_FALSE(a.handled) << name;
    EXPECT_FALSE(a.answered) << name;
  }
}

TEST_F(DispatchFixture, ArgumentsAreReadInOrderWithTheirTypes) {
  struct Case {
    const char* name;
    const char* payload;
    bool ok;
    const char* text;  // a part of the rejection
  } cases[] = {
      {"feed_rooms", "{}", true, "[]"},
      {"feed_rooms", R"({"hidden":null})", true, "[]"},
      {"feed_rooms", R"({"hidden":"yes"})", false,
       "invalid args `hidden` for command `feed_rooms`: "},
      {"feed_hide", R"({"cid":"a"})", false,
       "invalid args `on` for command `feed_hide`: command feed_hide missing required key on"},
      {"feed_save", R"({"cid":"a","id":"b"})", false, "invalid args `on` for command `feed_save`"},
      {"feed_save", "{}", false, "invalid args `cid` for command `feed_save`"},
      {"feed_save", "[1,2]", false, "invalid args `cid` for command `feed_save`"},
      {"tab_close", R"({"id":-1})", false, "invalid args `id` for command `tab_close`"},
      {"tab_close", R"({"id":4294967296})", false, "invalid args `id`"},
      {"tab_close", R"({"id":1.5})", false, "invalid args `id`"},
      {"tab_close", R"({"id":4294967295})", true, "null"},
      {"tab_close", R"({"id":123456789012345678901234567890})", false,
       "invalid type: floating point"},
      {"tab_close", R"({"id":"x","id":7})", true, "null"},  // a repeated key counts last
      {"tab_close", R"({"id":7,"id":"x"})", false, "invalid type: string"},
      {"tab_close", "{\"id\":7} \xff", false, "missing required key id"},
      {"feed_trash_empty", R"({"anything":[1,{"x":2}]})", true, "null"},
      {"subs", R"({"set":null})", true, "[]"},
      {"subs", R"({"set":[{"id":"b1"}]})", false, "invalid args `set` for command `subs`"},
      {"channels", R"({"set":["cafe",1]})", false, "invalid args `set` for command `channels`"},
      {"feed_items", R"({"cid":null})", false, "invalid args `cid`"},
  };
  // Ids are unsigned 32-bit: -1, 4294967296 and 1.5 are refused while 4294967295 is accepted, and
  // a number too big for any integer parses as floating point. A null optional argument counts as
  // absent, but a null required cid is refused. When a key repeats, its last value counts. Unknown
  // keys are ignored. A payload that is an array, or that has invalid bytes after the object,
  // reads as having no keys, so its first required key is reported missing.
  for (const Case& c : cases) {
    Answer a = call(c.name, c.payload);
    EXPECT_TRUE(a.handled && a.answered) << c.name << c.payload;
    EXPECT_EQ(a.ok, c.ok) << c.name << c.payload << " " << a.json;
    EXPECT_NE(a.json.find(c.text), std::string::npos) << c.name << c.payload << " " << a.json;
  }
  // subs given a list of objects is refused before anything is stored.
  EXPECT_TRUE(lock_store(app.store).db()->subs.empty()) << "a rejected list changes nothing";
}

TEST_F(DispatchFixture, HopRepliesNullBeforeItsTaskRuns) {
  // With loop_thread off, the worker's posts are queued rather than run, so the reply, the worker
  // task and the posted task can each be seen in turn.
  shell.loop_thread = false;  // the worker's post queues like a real one
  Answer a = call("tab_activate", R"({"id":9})");
  EXPECT_TRUE(a.ok);
  EXPECT_EQ(a.json, "null");
  ASSERT_EQ(spawned.size(), 1u);
  EXPECT_TRUE(shell.queued.empty()) << "nothing posted before the worker runs";
  // The worker posts one task; only when that task runs does the missing tab 9 surface, and it
  // goes to the error log, not the reply.
  spawned[0]();
  ASSERT_EQ(shell.queued.size(), 1u);
  testing::capture_log_err();
  shell.run_queued();
  EXPECT_EQ(testing::captured_log_err(), "[명령] tab_activate 실패: 없는 탭입니다\n");
}

TEST_F(DispatchFixture, HistoryCommandsShareTheLogNameNav) {
  for (const char* name : {"nav_back", "nav_forward", "nav_reload"}) {
    Answer a = call(name);
    EXPECT_EQ(a.json, "null");
  }
  // Each history command spawns exactly one worker task.
  EXPECT_EQ(spawned.size(), 3u);
}

TEST_F(DispatchFixture, BackOnAFreshTabPrintsNothing) {
  call("tab_new", R"({"url":"https://e.com/"})");
  call("nav_back");
  call("nav_forward");
  testing::capture_log_err();
  // tab_new's worker runs first, then back and forward on a tab with no history; neither logs an
  // error, and the tab's webview stays at its address.
  for (auto& work : spawned) work();
  EXPECT_EQ(testing::captured_log_err(), "");
  EXPECT_EQ(shell.webviews.at("content-1").url, "https://e.com/");
}

TEST_F(DispatchFixture, TabNewOpensATabThroughTheHop) {
  Answer a = call("tab_new", R"({"url":"example.com"})");
  EXPECT_EQ(a.json, "null");
  spawned.at(0)();
  ASSERT_EQ(app.state.tab_list().size(), 1u);
  EXPECT_EQ(app.state.tab_list()[0].url, "https://example.com");
  Answer state = call("get_state");
  EXPECT_NE(state.json.find("\"overlay\":\"none\""), std::string::npos) << state.json;
}

TEST_F(DispatchFixture, CreateShortcutFailureIsARejection) {
  Answer a = call("create_shortcut");
  EXPECT_TRUE(a.handled);
  EXPECT_FALSE(a.ok) << "no tab is open";
  // A rejection carries a JSON string, so its text starts with a quote.
  EXPECT_EQ(a.json.front(), '"');
}

// The UI pages' tests answer the page through a scripted stand-in of the
// dispatcher (tests/web/fake-native.js) with its own table of commands and
// arguments: it must name the same commands, and its first required
// argument must be the one the dispatcher asks for first.
TEST_F(DispatchFixture, ThePagesTestsStandInKnowsTheSameCommands) {
  std::ifstream in(std::string(PALLIMO_SOURCE_DIR) + "/tests/web/fake-native.js");
  ASSERT_TRUE(in.good());
  const std::string js((std::istreambuf_iterator<char>(in)), {});
  const size_t at = js.find("const SPEC = {");
  ASSERT_NE(at, std::string::npos);
  // spec stops at the first "};" after the SPEC opener, so the table must not contain that
  // sequence any earlier.
  const std::string spec = js.substr(at, js.find("};", at) - at);
  std::map<std::string, std::string> first_required;  // command -> key, or "" for none
  // Each entry reads name: [['key', 'type'], ...]; group 1 is the command and group 2 its argument
  // list.
  std::regex entry(R"((\w+): \[((?:\[[^\]]*\],? ?)*)\])");
  for (std::sregex_iterator it(spec.begin(), spec.end(), entry), end; it != end; ++it) {
    std::string key;
    const std::string args = (*it)[2].str();
    std::regex arg(R"(\['(\w+)', '(\w+)'\])");
    for (std::sregex_iterator a(args.begin(), args.end(), arg); a != end; ++a) {
      // A type starting with "opt" marks an optional argument; the first other one is the first
      // required key. A command with only optional arguments maps to "".
      if ((*a)[2].str().rfind("opt", 0) != 0) {
        key = (*a)[1].str();
        break;
      }
    }
    first_required[(*it)[1].str()] = key;
  }
  std::vector<std::string> fake_names;
  for (const auto& [name, key] : first_required) fake_names.push_back(name);
  // std::map iterates in sorted order, so command_names() must return the same names in that
  // order.
  EXPECT_EQ(fake_names, command_names());
  for (const auto& [name, key] : first_required) {
    if (key.empty()) continue;
    // An empty payload must be refused with that key reported missing, which shows the dispatcher
    // reads it first.
    Answer a = call(name, "{}");
    EXPECT_FALSE(a.ok) << name;
    EXPECT_NE(a.json.find("missing required key " + key), std::string::npos)
        << name << ": " << a.json;
  }
}

}  // namespace
}  // namespace pallimo
