#include "shell/window.h"

#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <string_view>

#include "shell/asset_scheme.h"
#include "shell/bridge.h"
#include "shell/config.h"
#include "shell/drops.h"
#include "shell/permissions.h"
#include "shell/web_process_extension.h"
#include "shell/webview_tuning.h"

namespace quiva::shell {

namespace {

bool is_external_link(std::string_view uri) {
  return uri.rfind("http://", 0) == 0 || uri.rfind("https://", 0) == 0 ||
         uri.rfind("mailto:", 0) == 0;
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) {
  auto* s = static_cast<Shell*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    if (!webkit_response_policy_decision_is_mime_type_supported(
            WEBKIT_RESPONSE_POLICY_DECISION(decision))) {
      webkit_policy_decision_ignore(decision);  // no downloads
    } else {
      webkit_policy_decision_use(decision);
    }
    return TRUE;
  }
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* raw = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string uri = raw != nullptr ? raw : "";
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      (is_asset_url(uri) || (s->automation && uri == "about:blank"))) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  webkit_policy_decision_ignore(decision);
  if (is_external_link(uri) && webkit_navigation_action_is_user_gesture(action)) {
    launch_default(uri);
  } else {
    log().warn("navigation refused: {}", loggable_uri(uri));
  }
  return TRUE;
}

// Sets the web view's hardening and reads it back; a setting that did not take ends the process.
void harden(WebKitWebView* view) {
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
  webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
  webkit_settings_set_allow_modal_dialogs(settings, FALSE);
  webkit_settings_set_zoom_text_only(settings, FALSE);
  const char* failed = nullptr;
  if (webkit_settings_get_enable_developer_extras(settings))
    failed = "enable-developer-extras";
  else if (webkit_settings_get_enable_back_forward_navigation_gestures(settings))
    failed = "enable-back-forward-navigation-gestures";
  else if (webkit_settings_get_javascript_can_open_windows_automatically(settings))
    failed = "javascript-can-open-windows-automatically";
  if (failed != nullptr) {
    std::fprintf(stderr, "Could not apply native webview policy: %s stayed on\n", failed);
    std::exit(1);
  }
  // No browser menu on a right click.
  g_signal_connect(view, "context-menu",
                   G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu*, GdkEvent*,
                                  WebKitHitTestResult*, gpointer) -> gboolean { return TRUE; }),
                   nullptr);
  // The page zooms itself: the web view's own zoom stays at 1.
  g_signal_connect(view, "notify::zoom-level",
                   G_CALLBACK(+[](GObject* object, GParamSpec*, gpointer) {
                     auto* v = WEBKIT_WEB_VIEW(object);
                     if (webkit_web_view_get_zoom_level(v) != 1.0)
                       webkit_web_view_set_zoom_level(v, 1.0);
                   }),
                   nullptr);
  // No new windows or web views.
  g_signal_connect(view, "create",
                   G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction*, gpointer) -> GtkWidget* {
                     return nullptr;
                   }),
                   nullptr);
}

// Turns on one of WebKit's run-time features by its identifier, when this WebKit has it.
void set_feature(WebKitSettings* settings, const char* identifier, bool enabled) {
  WebKitFeatureList* features = webkit_settings_get_all_features();
  for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    if (std::string_view(webkit_feature_get_identifier(feature)) == identifier) {
      webkit_settings_set_feature_enabled(settings, feature, enabled);
      break;
    }
  }
  webkit_feature_list_unref(features);
}

// Speed and memory: the page is a single-document viewer (no page cache, small memory caches);
// without a GPU the web view draws without accelerated compositing.
void tune(Shell* s, WebKitWebView* view) {
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  if (s->software_drawing) {
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  webkit_settings_set_enable_webgl(settings, FALSE);
  webkit_settings_set_enable_webaudio(settings, FALSE);
  // The assistant records dictation from the microphone and plays its spoken replies.
  webkit_settings_set_enable_media(settings, TRUE);
  webkit_settings_set_enable_media_stream(settings, TRUE);
#ifdef QUIVA_SHELL_TEST_SEAMS
  // Window tests record from WebKit's generated capture devices, not from a real microphone.
  if (s->automation) webkit_settings_set_enable_mock_capture_devices(settings, TRUE);
#endif
  webkit_settings_set_enable_page_cache(settings, FALSE);
  // The compositor redraws only the parts of the window that changed since the last frame, not
  // the whole window at every change: a streaming answer or a blinking caret no longer costs a
  // full-window composite per frame.
  set_feature(settings, "UseDamagingInformationForCompositing", true);
}

// The page's permission requests: the microphone for the application's own page (the user
// pressed the dictation button there); everything else is refused.
gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request, gpointer) {
  if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
    auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
    const char* uri = webkit_web_view_get_uri(view);
    if (media_capture_allowed(
            uri != nullptr ? uri : "",
            webkit_user_media_permission_is_for_audio_device(media) != FALSE,
            webkit_user_media_permission_is_for_video_device(media) != FALSE ||
                webkit_user_media_permission_is_for_display_device(media) != FALSE)) {
      webkit_permission_request_allow(request);
      return TRUE;
    }
    log().warn("media capture refused for {}", loggable_uri(uri != nullptr ? uri : ""));
  }
  webkit_permission_request_deny(request);
  return TRUE;
}

// The page's background in its default (dark) theme: the window and the web view show it until
// the page draws.
constexpr GdkRGBA kPageBackground{0x12 / 255.0, 0x12 / 255.0, 0x12 / 255.0, 1.0};

void paint_background(GtkWidget* window) {
  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(css, "window { background-color: #121212; }", -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(window), GTK_STYLE_PROVIDER(css),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);
}

WebKitMemoryPressureSettings* memory_pressure(unsigned limit_mib) {
  WebKitMemoryPressureSettings* pressure = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_memory_limit(pressure, limit_mib);
  return pressure;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* s = static_cast<Shell*>(data);
  if (event == WEBKIT_LOAD_STARTED) {
    // A new page: answers for the old one are dropped and it gets a new token.
    drop_replies(s);
    install_bridge(s);
    s->listened_events.clear();
  }
}

#ifdef QUIVA_SHELL_TEST_SEAMS
// Test builds under WebKitWebDriver: the automation session drives this window's web view.
void allow_automation(Shell* s) {
  webkit_web_context_set_automation_allowed(s->context, TRUE);
  g_signal_connect(s->context, "automation-started",
                   G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer d) {
                     WebKitApplicationInfo* info = webkit_application_info_new();
                     webkit_application_info_set_name(info, "quiva");
                     webkit_application_info_set_version(info, 0, 2, 7);
                     webkit_automation_session_set_application_info(session, info);
                     webkit_application_info_unref(info);
                     g_signal_connect(
                         session, "create-web-view",
                         G_CALLBACK(+[](WebKitAutomationSession*, gpointer d2) -> WebKitWebView* {
                           return static_cast<Shell*>(d2)->view;
                         }),
                         d);
                   }),
                   s);
}
#endif

}  // namespace

bool launch_default(const std::string& uri) {
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) {
    log().warn("cannot open {}: {}", loggable_uri(uri), error ? error->message : "unknown error");
    g_clear_error(&error);
    return false;
  }
  return true;
}

void create_window(Shell* s) {
  if (s->window != nullptr) return;
  GtkWidget* window = gtk_application_window_new(s->app);
  s->window = GTK_WINDOW(window);
  gtk_window_set_title(s->window, std::string(kMainWindow.title).c_str());
  gtk_window_set_default_size(s->window, kMainWindow.width, kMainWindow.height);
  GdkGeometry hints{};
  hints.min_width = kMainWindow.min_width;
  hints.min_height = kMainWindow.min_height;
  gtk_window_set_geometry_hints(s->window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  gtk_window_set_position(s->window, GTK_WIN_POS_CENTER);
  gtk_window_set_icon_name(s->window, std::string(kIdentifier).c_str());
  gtk_window_set_resizable(s->window, TRUE);
  // A title bar that is never shown: GTK then draws the frame itself (resize edges, shadow)
  // and the page draws the title bar.
  GtkWidget* hidden_bar = gtk_event_box_new();
  gtk_window_set_titlebar(s->window, hidden_bar);
  gtk_widget_set_no_show_all(hidden_bar, TRUE);
  g_signal_connect(window, "window-state-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEventWindowState* e, gpointer d) -> gboolean {
                     auto* sh = static_cast<Shell*>(d);
                     sh->fullscreen = (e->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
                     sh->maximized = (e->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
                     sh->minimized = (e->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
                     return FALSE;
                   }),
                   s);
  g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer d) {
                     auto* sh = static_cast<Shell*>(d);
                     drop_replies(sh);
                     sh->window = nullptr;
                     sh->view = nullptr;
                   }),
                   s);
  // The window is shown at once, in the page's background colour, so that it stands while the
  // web process starts and the page loads: the web view's first drawing then needs no new
  // window, and the main loop is free when the page's first calls come in.
  paint_background(window);
  s->revealed = false;
  reveal_window(s);

  WebKitMemoryPressureSettings* network_pressure = memory_pressure(kNetworkProcessMemoryLimitMiB);
  webkit_website_data_manager_set_memory_pressure_settings(network_pressure);
  webkit_memory_pressure_settings_free(network_pressure);
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", s->config.folders.webkit_data().c_str(), "base-cache-directory",
      s->config.folders.webkit_cache().c_str(), nullptr);
  WebKitMemoryPressureSettings* web_pressure = memory_pressure(kWebProcessMemoryLimitMiB);
  s->context =
      WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data,
                                      "memory-pressure-settings", web_pressure, nullptr));
  webkit_memory_pressure_settings_free(web_pressure);
  g_object_unref(data);
  webkit_web_context_set_cache_model(s->context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  load_web_process_extension(s->context);
  register_asset_scheme(s);
  g_signal_connect(s->context, "download-started",
                   G_CALLBACK(+[](WebKitWebContext*, WebKitDownload* d, gpointer) {
                     webkit_download_cancel(d);
                   }),
                   nullptr);
#ifdef QUIVA_SHELL_TEST_SEAMS
  if (s->automation) allow_automation(s);
#endif

  s->content = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(s->content, "quiva",
                                                                         nullptr);
  g_signal_connect(s->content, "script-message-with-reply-received::quiva",
                   G_CALLBACK(on_script_message), s);

  // The assistant's spoken answers start when they arrive, not on a click.
  WebKitWebsitePolicies* policies =
      webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr);
  s->view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", s->context, "user-content-manager",
                   s->content, "is-controlled-by-automation", s->automation ? TRUE : FALSE,
                   "website-policies", policies, nullptr));
  g_object_unref(policies);
  webkit_web_view_set_background_color(s->view, &kPageBackground);
  harden(s->view);
  tune(s, s->view);
  watch_drops(s);
  g_signal_connect(s->view, "decide-policy", G_CALLBACK(on_decide_policy), s);
  g_signal_connect(s->view, "load-changed", G_CALLBACK(on_load_changed), s);
  g_signal_connect(s->view, "permission-request", G_CALLBACK(on_permission_request), nullptr);
  // A web process that ends is said in the log with its cause (a crash, the memory limit), so
  // that a blank window or a lost automation session can be told from a page that hangs.
  g_signal_connect(
      s->view, "web-process-terminated",
      G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer) {
        const char* cause = reason == WEBKIT_WEB_PROCESS_CRASHED ? "crashed"
                            : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT
                                ? "exceeded its memory limit"
                                : "was ended by the application";
        log().error("the web process {}", cause);
      }),
      nullptr);
  g_signal_connect(s->view, "close", G_CALLBACK(+[](WebKitWebView*, gpointer d) {
                     auto* sh = static_cast<Shell*>(d);
                     if (sh->window != nullptr) gtk_widget_destroy(GTK_WIDGET(sh->window));
                   }),
                   s);

  // The page names the open document in its title; the window (task bar, window list) follows.
  g_signal_connect(s->view, "notify::title",
                   G_CALLBACK(+[](WebKitWebView* view, GParamSpec*, gpointer d) {
                     auto* sh = static_cast<Shell*>(d);
                     if (sh->window == nullptr) return;
                     const char* title = webkit_web_view_get_title(view);
                     gtk_window_set_title(sh->window, title != nullptr && *title != '\0'
                                                          ? title
                                                          : std::string(kMainWindow.title).c_str());
                   }),
                   s);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(s->view));

  install_bridge(s);
  webkit_web_view_load_uri(s->view, std::string(kEntryUrl).c_str());
  // The web process takes a second or more to start; meanwhile a worker decompresses the files
  // the entry page loads first, which it then asks for one after the other.
  s->prefetch = std::async(std::launch::async, [assets = s->config.assets] {
    return PrefetchedAssets::of_page(*assets);
  });
  gtk_widget_show(GTK_WIDGET(s->view));
}

void reveal_window(Shell* s) {
  if (s->window == nullptr || s->revealed) return;
  s->revealed = true;
  gtk_widget_show_all(GTK_WIDGET(s->window));
  gtk_window_present(s->window);
}

void focus_main(Shell* s) {
  if (s->window == nullptr) return;
  reveal_window(s);
  gtk_window_present(s->window);
}

}  // namespace quiva::shell
