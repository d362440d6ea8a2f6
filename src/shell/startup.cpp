// Start-up: the GApplication (single instance over D-Bus), the command line of the first and
// of later starts, the configuration, and run().
#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/launch_args.h"
#include "app/resource_dir.h"
#include "core/logging.h"
#include "core/system_error.h"
#include "pdf/engine/pdfium.h"
#include "pdf/render/render.h"
#include "shell/assets.h"
#include "shell/bridge.h"
#include "shell/config.h"
#include "shell/desktop.h"
#include "shell/shell.h"
#include "shell/shell_state.h"
#include "shell/updates.h"
#include "shell/webview_tuning.h"
#include "shell/window.h"
#include "system/working_copies.h"

namespace quiva::shell {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// The plugins of the shell, in the order they are set up. The application's own
// "desktop-security" comes first; the updater arrives with the update support.
constexpr std::string_view kPlugins[] = {
    "desktop-security", "shell",   "dialog",         "fs", "store", "opener",
    "deep-link",        "updater", "single-instance"};

void setup_app(Shell* s, const std::vector<std::string>& argv) {
  install_logging();
  log_target("quiva_desktop_lib").info("Quiva desktop starting");
  if (g_application_get_dbus_connection(G_APPLICATION(s->app)) == nullptr && !s->automation) {
    log().warn(
        "no D-Bus session bus: running as a lone instance (a second start opens its own window)");
  }
  for (std::string_view plugin : kPlugins) log().debug("plugin {} ready", plugin);
  const auto resources = resolve_resource_dir();
  if (resources) {
    log_target("quiva::pdfium").info("resource dir: {}", *resources);
    register_pdfium_dir({*resources});
  } else {
    log_target("quiva::pdfium").warn("resource dir non risolta: {}", resources.error());
  }
  // A link that started the program waits until the page listens for "deep-link".
  for (std::size_t i = 1; i < argv.size(); ++i) {
    if (argv[i].size() >= 8 && argv[i].rfind("quiva://", 0) == 0) {
      s->start_links.push_back(argv[i]);
      relay_deep_link(json::array({argv[i]}),
                      [s](const std::string& name, const nlohmann::ordered_json& payload) {
                        s->held_events.push_back({name, payload.dump()});
                      });
      break;
    }
  }
  scan_startup_args(argv, s->states.pending_file);
  // The engine loads, and the start-up document opens and its first page renders, on threads
  // of their own while the web process starts and the page loads: the page shows that image
  // before its own script has loaded, and its own open then finds the document kept open. The
  // first instance has taken in the memory of its first page bitmaps. The pool's further
  // instances load once the page's first render has been answered, each on a thread of its
  // own: loading them at launch made the first page later (their copies, relocations and page
  // faults compete with the window's own start), and the calls after the first page (the
  // neighbouring pages, the thumbnails), which come as many at once as there are instances,
  // find them loaded or loading. Without a document the pool waits for the first one (its
  // instances hold some 50 MiB between them).
  if (std::optional<std::string> path = s->states.pending_file.peek()) {
    start_first_engine_instance();
    s->dispatcher->after_first_answer("render_page", [] { start_engine_instances(); });
    s->preview.begin([path = *path]() -> std::optional<std::string> {
      auto rendered = render_page_png(path, 0, kStartupPreviewScale);
      if (!rendered) {
        log().info("no start-up preview: {}", rendered.error().message());
        return std::nullopt;
      }
      return std::string(rendered->png.begin(), rendered->png.end());
    });
  }
}

std::vector<std::string> arguments_of(GApplicationCommandLine* line) {
  int argc = 0;
  gchar** argv = g_application_command_line_get_arguments(line, &argc);
  std::vector<std::string> out(argv, argv + argc);
  g_strfreev(argv);
  return out;
}

int on_command_line(GApplication*, GApplicationCommandLine* line, gpointer data) {
  auto* s = static_cast<Shell*>(data);
  std::vector<std::string> args = arguments_of(line);
  if (!g_application_command_line_get_is_remote(line)) {
    if (!s->started) {
      s->started = true;
      setup_app(s, args);
      create_window(s);
    }
    return 0;
  }
  // A second start: its relative paths are taken from its own working folder.
  const char* cwd = g_application_command_line_get_cwd(line);
  for (std::size_t i = 1; i < args.size(); ++i) {
    std::string& a = args[i];
    if (cwd != nullptr && !a.empty() && a[0] != '-' && a[0] != '/' &&
        a.find("://") == std::string::npos) {
      a = (fs::path(cwd) / a).string();
    }
  }
  on_second_instance(args, s->emit, [s] { focus_main(s); });
  return 0;
}

#ifdef QUIVA_SHELL_TEST_SEAMS
// Test builds under WebDriver: the loopback fake of the maker's service in place of the build's
// origins, from QUIVA_TEST_AUTH_ORIGIN and QUIVA_TEST_API_ORIGIN. Only plain http to a loopback
// address with a port is taken; anything else leaves the build's origin.
std::optional<std::string> test_origin(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  static const std::regex loopback(
      R"(^http://(127\.[0-9]{1,3}\.[0-9]{1,3}\.[0-9]{1,3}|localhost|\[::1\]):[0-9]{1,5}$)");
  if (!std::regex_match(value, loopback)) {
    log().warn("{} is not a loopback http origin: ignored", name);
    return std::nullopt;
  }
  return std::string(value);
}

void use_test_origins(Shell* s) {
  if (auto auth = test_origin("QUIVA_TEST_AUTH_ORIGIN")) {
    s->states.auth_config = {*auth, {.allow_plain_loopback = true}};
  }
  if (auto api = test_origin("QUIVA_TEST_API_ORIGIN")) s->api_origin = *api;
}
#endif

Configuration build_configuration(const std::string& api_origin) {
  Configuration c;
  c.assets = &embedded_assets();
  c.policy = content_security_policy(api_origin);
  c.folders = system::app_folders_from_environment();
  // The working copies of an earlier run that ended are removed here, at start.
  (void)system::working_copy_folder();
  return c;
}

// Builds the configuration on a thread with an 8 MiB stack and waits for it.
Configuration configuration_on_own_thread(const std::string& api_origin) {
  struct Job {
    std::string api_origin;
    std::optional<Configuration> result;
    std::string failure;
  } job;
  job.api_origin = api_origin;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 8u * 1024u * 1024u);
  pthread_t thread;
  const int rc = pthread_create(
      &thread, &attr,
      [](void* data) -> void* {
        auto* j = static_cast<Job*>(data);
        try {
          j->result = build_configuration(j->api_origin);
        } catch (const std::exception& e) {
          j->failure = e.what();
        }
        return nullptr;
      },
      &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    std::fprintf(stderr, "unable to create thread with 8MiB stack: %s\n",
                 system_error_text(rc).c_str());
    std::exit(101);
  }
  pthread_join(thread, nullptr);
  if (!job.result) {
    std::fprintf(stderr, "the generated configuration failed during its creation: %s\n",
                 job.failure.c_str());
    std::exit(101);
  }
  return std::move(*job.result);
}

}  // namespace

int run(int argc, char** argv) {
  apply_staged_update_at_start(argv);
  bool automation = false;
#ifdef QUIVA_SHELL_TEST_SEAMS
  // WebKitWebDriver starts the program with the inspector server in its environment.
  automation = std::getenv("WEBKIT_INSPECTOR_SERVER") != nullptr;
#endif
  if (!automation) {
    // Either variable would make the page inspectable with developer extras off.
    g_unsetenv("WEBKIT_INSPECTOR_SERVER");
    g_unsetenv("WEBKIT_INSPECTOR_HTTP_SERVER");
  }
  bool keep_compositing = false;
#ifdef QUIVA_SHELL_TEST_SEAMS
  // Test builds: WebKitWebDriver's screenshots need the composited drawing, so the window tests
  // keep it (QUIVA_TEST_KEEP_COMPOSITING); the benchmarks measure the shipped set-up.
  keep_compositing = automation && std::getenv("QUIVA_TEST_KEEP_COMPOSITING") != nullptr;
#endif
  const bool software_drawing = !keep_compositing && !gpu_render_node_present();
  // Here, while this is the only thread.
  prepare_webkit_environment(software_drawing);

  static Shell shell;  // lives until exit: late main-loop callbacks may still reach it
  Shell* s = &shell;
  s->automation = automation;
  s->software_drawing = software_drawing;
  s->emit = [s](const std::string& name, const nlohmann::ordered_json& payload) {
    post_event(s, name, payload.dump());
  };
  s->desktop = std::make_unique<GtkDesktop>(*s);
  s->dispatcher = std::make_unique<Dispatcher>(
      AppContext{s->emit, s->states, resolve_resource_dir().value_or(std::string()), *s->desktop});
  s->api_origin = std::string(kApiOrigin);
#ifdef QUIVA_SHELL_TEST_SEAMS
  if (automation) use_test_origins(s);
#endif
  s->config = configuration_on_own_thread(s->api_origin);
  s->scope = std::make_unique<FsScope>(s->config.folders);
  s->drops = std::make_unique<FileDropTracker>(g_get_host_name());

  s->app =
      gtk_application_new(std::string(kIdentifier).c_str(), G_APPLICATION_HANDLES_COMMAND_LINE);
  if (s->app == nullptr) {
    std::fprintf(stderr, "error while running Quiva: the application cannot be created\n");
    return 101;
  }
  g_signal_connect(s->app, "command-line", G_CALLBACK(on_command_line), s);
  const int status = g_application_run(G_APPLICATION(s->app), argc, argv);
  // Commands still waiting for the window give up; then what is still queued is answered
  // before the process state goes away.
  s->desktop->close();
  s->dispatcher.reset();
  s->preview.wait();
  g_object_unref(s->app);
  return status;
}

}  // namespace quiva::shell
