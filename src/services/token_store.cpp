#include "services/token_store.h"

#include <libsecret/secret.h>

#include <memory>

#include "system/shared_library.h"

namespace quiva::auth {

namespace {

const SecretSchema* schema() {
  static const SecretSchema s = {"org.quiva.desktop.Auth",
                                 SECRET_SCHEMA_DONT_MATCH_NAME,
                                 {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                  {"username", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                  {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                 0,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr};
  return &s;
}

// libsecret and the GLib functions the store calls, loaded at the first use of the keyring.
struct SecretApi {
  decltype(&secret_service_get_sync) service_get_sync = nullptr;
  decltype(&secret_service_lookup_sync) service_lookup_sync = nullptr;
  decltype(&secret_service_store_sync) service_store_sync = nullptr;
  decltype(&secret_service_clear_sync) service_clear_sync = nullptr;
  decltype(&secret_value_new) value_new = nullptr;
  decltype(&secret_value_get) value_get = nullptr;
  decltype(&secret_value_unref) value_unref = nullptr;
  decltype(&g_hash_table_new_full) hash_table_new_full = nullptr;
  decltype(&g_hash_table_insert) hash_table_insert = nullptr;
  decltype(&g_hash_table_unref) hash_table_unref = nullptr;
  decltype(&g_str_hash) str_hash = nullptr;
  decltype(&g_str_equal) str_equal = nullptr;
  decltype(&g_strdup) strdup_ = nullptr;
  decltype(&g_free) free_ = nullptr;
  decltype(&g_convert) convert = nullptr;
  decltype(&g_error_free) error_free = nullptr;
  decltype(&g_object_unref) object_unref = nullptr;
};

Result<SecretApi> bind_secret() {
  auto lib = SharedLibrary::open("libsecret-1.so.0");
  if (!lib) return fail(lib.error());
  SecretApi a;
  for (const Result<void>& bound :
       {lib->bind("secret_service_get_sync", a.service_get_sync),
        lib->bind("secret_service_lookup_sync", a.service_lookup_sync),
        lib->bind("secret_service_store_sync", a.service_store_sync),
        lib->bind("secret_service_clear_sync", a.service_clear_sync),
        lib->bind("secret_value_new", a.value_new), lib->bind("secret_value_get", a.value_get),
        lib->bind("secret_value_unref", a.value_unref),
        lib->bind("g_hash_table_new_full", a.hash_table_new_full),
        lib->bind("g_hash_table_insert", a.hash_table_insert),
        lib->bind("g_hash_table_unref", a.hash_table_unref), lib->bind("g_str_hash", a.str_hash),
        lib->bind("g_str_equal", a.str_equal), lib->bind("g_strdup", a.strdup_),
        lib->bind("g_free", a.free_), lib->bind("g_convert", a.convert),
        lib->bind("g_error_free", a.error_free), lib->bind("g_object_unref", a.object_unref)}) {
    if (!bound) return fail(bound.error());
  }
  return a;
}

const Result<SecretApi>& secret_api() {
  static const Result<SecretApi> bound = bind_secret();
  return bound;
}

// The bound functions, once open_service has succeeded.
const SecretApi& api() { return *secret_api(); }

struct ErrorFree {
  void operator()(GError* e) const { api().error_free(e); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

std::string text_of(const GError* e) { return e && e->message ? e->message : "errore sconosciuto"; }

bool known_kind(std::string_view kind) { return kind == "access_token" || kind == "refresh_token"; }

AppError unknown_kind(std::string_view kind) {
  return AppError::auth("Unknown auth token kind: " + std::string(kind));
}

// The Secret Service, reached once per call; its failure is the store's "init" failure.
struct ServiceFree {
  void operator()(SecretService* s) const { api().object_unref(s); }
};
using ServicePtr = std::unique_ptr<SecretService, ServiceFree>;

Result<ServicePtr> open_service() {
  if (!secret_api()) return fail(AppError::auth("Keyring init: " + secret_api().error().message()));
  GError* raw = nullptr;
  SecretService* service = api().service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &raw);
  ErrorPtr error(raw);
  if (!service) return fail(AppError::auth("Keyring init: " + text_of(error.get())));
  return ServicePtr(service);
}

GHashTable* attributes_for(std::string_view kind) {
  const SecretApi& a = api();
  GHashTable* attributes = a.hash_table_new_full(a.str_hash, a.str_equal, a.free_, a.free_);
  a.hash_table_insert(attributes, a.strdup_("service"),
                      a.strdup_(std::string(kCredentialService).c_str()));
  a.hash_table_insert(attributes, a.strdup_("username"), a.strdup_(std::string(kind).c_str()));
  return attributes;
}

bool is_space(char32_t c) {
  return c == ' ' || (c >= 0x09 && c <= 0x0d) || c == 0x85 || c == 0xa0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f || c == 0x205f ||
         c == 0x3000;
}

// The code point at `i` of well-formed UTF-8 and its length, or 0 and 1 for a stray byte.
std::pair<char32_t, std::size_t> code_point(std::string_view s, std::size_t i) {
  const auto b = static_cast<unsigned char>(s[i]);
  const std::size_t n = b < 0x80         ? 1
                        : (b >> 5) == 6  ? 2
                        : (b >> 4) == 14 ? 3
                        : (b >> 3) == 30 ? 4
                                         : 0;
  if (n == 0 || i + n > s.size()) return {0, 1};
  char32_t c = n == 1 ? b : b & (0x7f >> n);
  for (std::size_t k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3f);
  return {c, n};
}

}  // namespace

std::string trim_token(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    auto [c, n] = code_point(text, start);
    if (!is_space(c)) break;
    start += n;
  }
  std::size_t end = start;
  for (std::size_t i = start; i < text.size();) {
    auto [c, n] = code_point(text, i);
    i += n;
    if (!is_space(c)) end = i;
  }
  return std::string(text.substr(start, end - start));
}

Result<std::optional<std::string>> read_auth_token(std::string_view kind) {
  if (!known_kind(kind)) return fail(unknown_kind(kind));
  auto service = open_service();
  if (!service) return fail(service.error());
  GHashTable* attributes = attributes_for(kind);
  GError* raw = nullptr;
  SecretValue* value =
      api().service_lookup_sync(service->get(), schema(), attributes, nullptr, &raw);
  api().hash_table_unref(attributes);
  ErrorPtr error(raw);
  if (error) return fail(AppError::auth("Lettura token: " + text_of(error.get())));
  if (!value) return std::optional<std::string>();
  gsize length = 0;
  const gchar* bytes = api().value_get(value, &length);
  std::string secret(bytes ? bytes : "", bytes ? length : 0);
  api().value_unref(value);
  std::string text = trim_token(secret);
  if (text.empty() && !secret.empty() && secret.size() % 2 == 0) {
    // A secret another program stored as UTF-16 little-endian.
    gchar* utf8 = api().convert(secret.data(), static_cast<gssize>(secret.size()), "UTF-8",
                                "UTF-16LE", nullptr, nullptr, nullptr);
    if (utf8) {
      text = trim_token(utf8);
      api().free_(utf8);
    }
  }
  if (text.empty()) return std::optional<std::string>();
  return std::optional<std::string>(std::move(text));
}

Result<void> write_auth_token(std::string_view kind, std::string_view value) {
  if (!known_kind(kind)) return fail(unknown_kind(kind));
  const std::string token = trim_token(value);
  if (token.empty()) return fail(AppError::auth("Cannot write empty auth token"));
  auto service = open_service();
  if (!service) return fail(service.error());
  GHashTable* attributes = attributes_for(kind);
  SecretValue* secret =
      api().value_new(token.c_str(), static_cast<gssize>(token.size()), "text/plain");
  const std::string label = std::string(kCredentialService) + " " + std::string(kind);
  GError* raw = nullptr;
  const gboolean stored =
      api().service_store_sync(service->get(), schema(), attributes, SECRET_COLLECTION_DEFAULT,
                               label.c_str(), secret, nullptr, &raw);
  api().value_unref(secret);
  api().hash_table_unref(attributes);
  ErrorPtr error(raw);
  if (!stored) return fail(AppError::auth("Salvataggio token: " + text_of(error.get())));
  return {};
}

Result<void> delete_auth_tokens() {
  std::optional<std::string> noted;
  for (const char* kind : {"access_token", "refresh_token"}) {
    auto service = open_service();
    if (!service) return fail(service.error());
    GHashTable* attributes = attributes_for(kind);
    GError* raw = nullptr;
    api().service_clear_sync(service->get(), schema(), attributes, nullptr, &raw);
    api().hash_table_unref(attributes);
    ErrorPtr error(raw);
    if (error) noted = text_of(error.get());
  }
  if (noted) return fail(AppError::auth("Cancellazione token: " + *noted));
  return {};
}

}  // namespace quiva::auth
