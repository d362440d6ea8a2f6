// A small library that WebKit loads into the page's process from the program's own folder (see
// shell/web_process_extension.h). It gives the application's page one call,
// `quivaCollectGarbage()`: a full collection of the page's JavaScript heap. WebKit collects the
// heap's old objects at idle moments of its rendering, and a page that stops drawing once the
// user stops scrolling has none: the text and bytes of every page image it received stay in the
// heap until the next burst. The viewer asks for a collection once it has been still a moment
// after such a burst. Nothing else of the page's process is touched.
#include <JavaScriptCore/JavaScript.h>
#include <dlfcn.h>
#include <webkit2/webkit-web-extension.h>

#include "shell/web_process/collection_policy.h"

namespace {

WebKitWebExtension* g_extension = nullptr;
gchar* g_origin = nullptr;
gint64 g_last_collection_us = 0;

using Collect = void (*)(JSContextRef);

// A full, synchronous collection where the JavaScriptCore library has one (exported, though not
// in its installed headers); otherwise the public call, which only hastens the next collection.
// Looked up once, when the library is loaded.
Collect g_full_collection = nullptr;

Collect find_full_collection() {
  void* symbol = dlsym(RTLD_DEFAULT, "JSSynchronousGarbageCollectForDebugging");
  return symbol != nullptr ? reinterpret_cast<Collect>(symbol) : &JSGarbageCollect;
}

// Runs a collection in the page `page_id` when its main frame shows the application's own page
// and the last collection is long enough ago; says whether one ran.
gboolean collect_garbage(gpointer page_id) {
  WebKitWebPage* page =
      webkit_web_extension_get_page(g_extension, static_cast<guint64>(GPOINTER_TO_SIZE(page_id)));
  if (page == nullptr || g_origin == nullptr) return FALSE;
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  WebKitFrame* frame = webkit_web_page_get_main_frame(page);
  G_GNUC_END_IGNORE_DEPRECATIONS
  const char* uri = frame != nullptr ? webkit_frame_get_uri(frame) : nullptr;
  const gint64 now = g_get_monotonic_time();
  if (!quiva::shell::collection_allowed(uri != nullptr ? uri : "", g_origin, now,
                                        g_last_collection_us)) {
    return FALSE;
  }
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  JSGlobalContextRef context = webkit_frame_get_javascript_global_context(frame);
  G_GNUC_END_IGNORE_DEPRECATIONS
  if (context == nullptr) return FALSE;
  g_full_collection(context);
  g_last_collection_us = g_get_monotonic_time();
  return TRUE;
}

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame,
                              gpointer) {
  if (!webkit_frame_is_main_frame(frame)) return;
  JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
  // The page is named by its number, looked up at each call: the function may outlive the page.
  JSCValue* function =
      jsc_value_new_function(context, "quivaCollectGarbage", G_CALLBACK(collect_garbage),
                             GSIZE_TO_POINTER(static_cast<gsize>(webkit_web_page_get_id(page))),
                             nullptr, G_TYPE_BOOLEAN, 0);
  jsc_context_set_value(context, "quivaCollectGarbage", function);
  g_object_unref(function);
  g_object_unref(context);
}

}  // namespace

// The shell hands over the origin of its own page (a string): only that page may ask.
extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(
    WebKitWebExtension* extension, const GVariant* data) {
  if (data == nullptr ||
      !g_variant_is_of_type(const_cast<GVariant*>(data), G_VARIANT_TYPE_STRING)) {
    return;
  }
  g_extension = extension;
  g_full_collection = find_full_collection();
  g_origin = g_variant_dup_string(const_cast<GVariant*>(data), nullptr);
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(on_window_object_cleared), nullptr);
}
