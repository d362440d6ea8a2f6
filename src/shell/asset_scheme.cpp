#include "shell/asset_scheme.h"

#include <string>

#include "shell/assets.h"
#include "shell/config.h"

namespace quiva::shell {

namespace {

void serve_asset(WebKitURISchemeRequest* request, gpointer data) {
  auto* s = static_cast<Shell*>(data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  if (s->prefetch.valid()) s->prefetched = s->prefetch.get();
  auto served = lookup_asset(*s->config.assets, path != nullptr ? path : "", s->config.policy,
                             random_nonce, &s->prefetched);
  if (!served) {
    GError* error =
        g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, served.error().message().c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  const gsize size = served->body.size();
  auto* body = new std::string(std::move(served->body));
  GBytes* bytes = g_bytes_new_with_free_func(
      body->data(), size, [](gpointer p) { delete static_cast<std::string*>(p); }, body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
  g_object_unref(stream);
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  webkit_uri_scheme_response_set_content_type(response, served->content_type.c_str());
  // With a header map set, WebKit's nosniff check reads the type from the map alone.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", served->content_type.c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  if (served->policy)
    soup_message_headers_append(headers, "Content-Security-Policy", served->policy->c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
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
