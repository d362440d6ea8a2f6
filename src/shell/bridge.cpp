#include "shell/bridge.h"

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/json_depth.h"
#include "core/json_message.h"
#include "shell/bridge_script.h"
#include "shell/config.h"
#include "shell/drops.h"
#include "shell/permissions.h"
#include "shell/plugins/registry.h"
#include "shell/window.h"

namespace quiva::shell {

using nlohmann::json;

namespace {

std::string new_token() {
  std::random_device device;
  char buffer[33];
  std::snprintf(buffer, sizeof buffer, "%08x%08x%08x%08x", device(), device(), device(), device());
  return buffer;
}

struct EventJob {
  Shell* shell;
  std::string name;
  std::string payload;
};

}  // namespace

bool held_until_listened(std::string_view name) {
  return name == "deep-link" || name == "open-file";
}

void deliver_event_now(Shell* s, const std::string& name, const std::string& payload) {
  if (held_until_listened(name) && !s->listened_events.contains(name)) {
    s->held_events.push_back({name, payload});
    return;
  }
  if (s->view == nullptr) return;
  const std::string script =
      "window.__QUIVA_EVENT__ && window.__QUIVA_EVENT__(" + json(name).dump() + "," + payload + ")";
  webkit_web_view_evaluate_javascript(s->view, script.c_str(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

namespace {

// Page images pass through the bridge as large answers, built on the worker threads; their
// freed memory stays in the threads' malloc arenas. A second after the last large answer the
// arenas give it back to the system.
constexpr std::size_t kLargeAnswer = 64 * 1024;
guint trim_source = 0;

void trim_after_large_answer(std::size_t size) {
  if (size < kLargeAnswer) return;
  if (trim_source != 0) g_source_remove(trim_source);
  trim_source = g_timeout_add(
      1000,
      +[](gpointer) -> gboolean {
        trim_source = 0;
        malloc_trim(0);
        return G_SOURCE_REMOVE;
      },
      nullptr);
}

struct ReplyJob {
  Shell* shell;
  std::uint64_t id;
  bool resolved;
  std::string value;
};

#ifdef QUIVA_SHELL_TEST_SEAMS
// Test builds: the page command that drops a URI list on the window through the steps of a real
// drop (see feed_drop). Answers whether the drop was taken over.
constexpr std::string_view kTestDropCommand = "quiva_test_drop_uri_list";

// Test builds: one JSON line {"cmd", "args"} per page command, appended to the file named by
// QUIVA_TEST_COMMAND_LOG.
// The sign-in callback's link carries the authorization code: only its query-less part goes in.
void log_command(const std::string& name, const json& args) {
  const char* file = std::getenv("QUIVA_TEST_COMMAND_LOG");
  if (file == nullptr || *file == '\0') return;
  json logged = args;
  if (name == "handle_callback" && logged.is_object() && logged.contains("url") &&
      logged["url"].is_string()) {
    logged["url"] = loggable_uri(logged["url"].get<std::string>());
  }
  std::ofstream(file, std::ios::app) << json{{"cmd", name}, {"args", logged}}.dump() << '\n';
}
#endif

}  // namespace

void post_event(Shell* s, std::string name, std::string payload) {
  auto* job = new EventJob{s, std::move(name), std::move(payload)};
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        auto* j = static_cast<EventJob*>(data);
        deliver_event_now(j->shell, j->name, j->payload);
        return G_SOURCE_REMOVE;
      },
      job, [](gpointer data) { delete static_cast<EventJob*>(data); });
}

void drop_replies(Shell* s) {
  for (auto& [id, pending] : s->replies) {
    webkit_script_message_reply_unref(pending.reply);
    g_object_unref(pending.message);
  }
  s->replies.clear();
}

void answer_now(Shell* s, std::uint64_t id, bool resolved, const std::string& value) {
  auto it = s->replies.find(id);
  if (it == s->replies.end()) return;  // the page that asked has gone
  PendingReply pending = it->second;
  s->replies.erase(it);
  const std::string envelope = std::string("{\"ok\":") +
                               (resolved ? "true,\"value\":" : "false,\"error\":") +
                               (value.empty() ? "null" : value) + "}";
  JSCValue* result =
      jsc_value_new_from_json(jsc_value_get_context(pending.message), envelope.c_str());
  if (result != nullptr) {
    webkit_script_message_reply_return_value(pending.reply, result);
    g_object_unref(result);
  } else {
    webkit_script_message_reply_return_error_message(pending.reply, "the answer is not JSON");
  }
  webkit_script_message_reply_unref(pending.reply);
  g_object_unref(pending.message);
  trim_after_large_answer(value.size());
}

void post_answer(Shell* s, std::uint64_t id, bool resolved, std::string value) {
  auto* job = new ReplyJob{s, id, resolved, std::move(value)};
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        auto* j = static_cast<ReplyJob*>(data);
        answer_now(j->shell, j->id, j->resolved, j->value);
        return G_SOURCE_REMOVE;
      },
      job, [](gpointer data) { delete static_cast<ReplyJob*>(data); });
}

gboolean on_script_message(WebKitUserContentManager*, JSCValue* value,
                           WebKitScriptMessageReply* reply, gpointer data) {
  auto* s = static_cast<Shell*>(data);
  gchar* text = jsc_value_to_json(value, 0);
  const std::string_view message_text = text != nullptr ? text : "";
  // A message nested too deeply is refused before any value is built: copying or freeing such a
  // value recurses once per level and would overflow the stack.
  const bool too_deep = !json_nesting_within(message_text);
  json message = too_deep ? json(nullptr) : parse_json_message(message_text);
  g_free(text);

  const std::uint64_t id = s->next_call++;
  s->replies.emplace(id, PendingReply{webkit_script_message_reply_ref(reply),
                                      static_cast<JSCValue*>(g_object_ref(value))});
  if (too_deep) {
    log().warn("bridge call refused: {}", kJsonTooDeepMessage);
    answer_now(s, id, false, json(kJsonTooDeepMessage).dump());
    return TRUE;
  }

  std::string name = "?";
  if (message.is_object() && message.contains("cmd") && message["cmd"].is_string()) {
    name = message["cmd"].get<std::string>();
  }
  const char* uri = webkit_web_view_get_uri(s->view);
  const bool from_page = message.is_object() && message.contains("token") &&
                         message["token"].is_string() &&
                         message["token"].get<std::string>() == s->token;
  const bool local = uri != nullptr && is_asset_url(uri);
  json args = message.is_object() && message.contains("args") ? message["args"] : json::object();
  if (args.is_null()) args = json::object();
#ifdef QUIVA_SHELL_TEST_SEAMS
  if (from_page) log_command(name, args);
  if (name == kTestDropCommand && from_page && local) {
    const bool taken = args.contains("uriList") && args["uriList"].is_string() &&
                       feed_drop(s, args["uriList"].get<std::string>());
    answer_now(s, id, true, json(taken).dump());
    return TRUE;
  }
#endif
  if (auto refusal = check_grant(name, from_page ? kMainWindow.label : "", local)) {
    log().warn("bridge call refused: {}", *refusal);
    answer_now(s, id, false, json(*refusal).dump());
    return TRUE;
  }

  Reply answer = [s, id](bool resolved, const std::string& value) {
    post_answer(s, id, resolved, value);
  };
  if (is_plugin_command(name)) {
    run_plugin_command(*s, name, args, std::move(answer));
    return TRUE;
  }
  s->dispatcher->invoke(name, std::move(args), std::move(answer));
  return TRUE;
}

void install_bridge(Shell* s) {
  s->token = new_token();
  webkit_user_content_manager_remove_all_scripts(s->content);
  std::string script = bridge_script_with_token(s->token);
#ifdef QUIVA_SHELL_TEST_SEAMS
  // Test builds under WebDriver: the page learns the loopback API origin that replaced the
  // build's (startup), so its requests go where its content security policy lets them.
  if (s->automation && s->api_origin != kApiOrigin) {
    script += "\nObject.defineProperty(window, \"__QUIVA_TEST_API_ORIGIN__\", { value: " +
              json(s->api_origin).dump() + " });";
  }
#endif
  WebKitUserScript* user_script =
      webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(s->content, user_script);
  webkit_user_script_unref(user_script);
}

}  // namespace quiva::shell
