#include "shell/asset_scheme.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "shell/assets.h"
#include "shell/config.h"
#include "shell/startup_preview.h"

namespace quiva::shell {

namespace {

void finish_not_found(WebKitURISchemeRequest* request, const char* message) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, message);
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

// Answers `request` with `body` as `content_type`, nosniff and, when given, `policy`.
void finish_body(WebKitURISchemeRequest* request, std::string body, const std::string& content_type,
                 const std::string* policy, bool no_store) {
  const gsize size = body.size();
  auto* owned = new std::string(std::move(body));
  GBytes* bytes = g_bytes_new_with_free_func(
      owned->data(), size, [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
  g_object_unref(stream);
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  webkit_uri_scheme_response_set_content_type(response, content_type.c_str());
  // With a header map set, WebKit's nosniff check reads the type from the map alone.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", content_type.c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  if (no_store) soup_message_headers_append(headers, "Cache-Control", "no-store");
  if (policy != nullptr)
    soup_message_headers_append(headers, "Content-Security-Policy", policy->c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

// The start-up preview: answered on the main thread once the render is known.
void serve_startup_preview(Shell* s, WebKitURISchemeRequest* request) {
  g_object_ref(request);
  s->preview.take([request](std::optional<std::string> png) {
    struct Done {
      WebKitURISchemeRequest* request;
      std::optional<std::string> png;
    };
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_HIGH,
        [](gpointer data) -> gboolean {
          auto* done = static_cast<Done*>(data);
          if (done->png) {
            finish_body(done->request, std::move(*done->png), "image/png", nullptr, true);
          } else {
            finish_not_found(done->request, "no start-up preview");
          }
          return G_SOURCE_REMOVE;
        },
        new Done{request, std::move(png)},
        [](gpointer data) {
          auto* done = static_cast<Done*>(data);
          g_object_unref(done->request);
          delete done;
        });
  });
}

void serve_asset(WebKitURISchemeRequest* request, gpointer data) {
  auto* s = static_cast<Shell*>(data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  if (path != nullptr && std::string_view(path) == kStartupPreviewPath) {
    serve_startup_preview(s, request);
    return;
  }
  if (s->prefetch.valid()) s->prefetched = s->prefetch.get();
  auto served = lookup_asset(*s->config.assets, path != nullptr ? path : "", s->config.policy,
                             random_nonce, &s->prefetched);
  if (!served) {
    finish_not_found(request, served.error().message().c_str());
    return;
  }
  finish_body(request, std::move(served->body), served->content_type,
              served->policy ? &*served->policy : nullptr, false);
}

}  // namespace

void register_asset_scheme(Shell* s) {
  const std::string scheme(kAssetScheme);
  webkit_web_context_register_uri_scheme(s->context, scheme.c_str(), serve_asset, s, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(s->context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace quiva::shell
