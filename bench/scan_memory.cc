// What reading boards leaves behind in the watch page's web process, fast:
// one web view reads the given boards in turn as the watch loop does (load,
// the board scan in our own script world, then about:blank), a step every
// second or so instead of every 75, and reports the web process's anonymous
// PSS after a warm-up and at the end, each the median of a sample a read
// over kSamples reads (one sample swings by a fifth). A page the view has
// left must not stay in memory, so the figure stays flat however many
// boards were read.
//
//   scan_memory STEPS URL...
#include <webkit2/webkit2.h>

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "watch/page_scripts.h"

namespace {

constexpr const char* kOwnWorld = "pallimo";
constexpr int kWarmUpSteps = 50;
constexpr int kSamples = 9;

struct Run {
  WebKitWebView* view = nullptr;
  std::vector<std::string> urls;
  std::vector<std::string> scripts;
  int steps = 0;
  int step = 0;
  long reports = 0;
  std::vector<double> warm_kib, end_kib;
};

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The anonymous PSS of this process's web processes, in KiB.
double web_process_anon_kib() {
  double total = 0;
  DIR* proc = opendir("/proc");
  if (!proc) return 0;
  while (dirent* entry = readdir(proc)) {
    const std::string pid = entry->d_name;
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat("/proc/" + pid + "/stat");
    std::string line;
    if (!std::getline(stat, line) || line.find("(WebKitWebProces") == std::string::npos) continue;
    std::istringstream rest(line.substr(line.rfind(')') + 2));
    std::string state;
    long parent = 0;
    rest >> state >> parent;
    if (parent != getpid()) continue;
    std::ifstream rollup("/proc/" + pid + "/smaps_rollup");
    while (std::getline(rollup, line))
      if (line.rfind("Pss_Anon:", 0) == 0) total += std::atof(line.c_str() + 9);
  }
  closedir(proc);
  return total;
}

gboolean next_board(gpointer data) {
  auto* run = static_cast<Run*>(data);
  if (run->step >= kWarmUpSteps && run->step < kWarmUpSteps + kSamples)
    run->warm_kib.push_back(web_process_anon_kib());
  if (run->step >= run->steps - kSamples) run->end_kib.push_back(web_process_anon_kib());
  if (run->step == run->steps) {
    const double warm = median(run->warm_kib), end = median(run->end_kib);
    const int counted = run->steps - kWarmUpSteps;
    std::printf(
        "scan memory: %d board reads (%zu boards in turn, %ld reports): watch page anon PSS, "
        "median of %d, %.1f MiB after %d reads, %.1f MiB after %d (%+.1f KiB a read); target: "
        "within 10 %%: %s\n",
        run->steps, run->urls.size(), run->reports, kSamples, warm / 1024, kWarmUpSteps, end / 1024,
        run->steps, (end - warm) / counted, end <= warm * 1.1 ? "met" : "NOT met");
    std::exit(0);
  }
  webkit_web_view_load_uri(run->view, run->urls[run->step % run->urls.size()].c_str());
  return G_SOURCE_REMOVE;
}

gboolean leave(gpointer data) {
  webkit_web_view_load_uri(static_cast<Run*>(data)->view, "about:blank");
  return G_SOURCE_REMOVE;
}

gboolean scan(gpointer data) {
  auto* run = static_cast<Run*>(data);
  const std::string& script = run->scripts[run->step % run->scripts.size()];
  webkit_web_view_evaluate_javascript(run->view, script.c_str(), static_cast<gssize>(script.size()),
                                      kOwnWorld, nullptr, nullptr, nullptr, nullptr);
  ++run->step;
  g_timeout_add(300, leave, run);
  return G_SOURCE_REMOVE;
}

void on_load(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  const char* uri = webkit_web_view_get_uri(view);
  const bool blank = uri && std::string(uri) == "about:blank";
  g_timeout_add(blank ? 100 : 500, blank ? next_board : scan, data);
}

void on_report(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer data) {
  ++static_cast<Run*>(data)->reports;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  if (argc < 3) {
    std::fprintf(stderr, "usage: scan_memory STEPS URL...\n");
    return 2;
  }
  Run run;
  run.steps = std::max(kWarmUpSteps + 2 * kSamples, std::atoi(argv[1]));
  for (int i = 2; i < argc; ++i) {
    run.urls.push_back(argv[i]);
    pallimo::Sub sub;
    sub.id = "b" + std::to_string(i);
    sub.site = "dcinside";
    run.scripts.push_back(pallimo::board_script(sub, "scan-memory"));
  }
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_in_world(content, "pallimoReport",
                                                                       kOwnWorld);
  g_signal_connect(content, "script-message-received::pallimoReport", G_CALLBACK(on_report), &run);
  run.view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_user_content_manager(content));
  webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(run.view),
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 900);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(run.view));
  gtk_widget_show_all(window);
  g_signal_connect(run.view, "load-changed", G_CALLBACK(on_load), &run);
  next_board(&run);
  gtk_main();
}
