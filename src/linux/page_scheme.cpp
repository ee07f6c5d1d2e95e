// tavio-app://main/: the embedded page, plus /config.json from the installation.
#include <gio/gio.h>
#include <libsoup/soup.h>

#include <string>

#include "assets.h"
#include "channel.h"
#include "config.h"
#include "file_util.h"
#include "shell.h"
#include "xdg.h"

namespace tavio::linux_shell {

namespace {

// The body string moves to the heap and is owned by the GBytes, whose free function deletes it
// with the last reference, so the stream can outlive this call. The content type is set on the
// response and again as an explicit header, next to Content-Length.
void respond(WebKitURISchemeRequest* request, std::string bytes, const std::string& type, guint status,
             const char* reason) {
  auto* owned = new std::string(std::move(bytes));
  GBytes* data = g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(data);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(data)));
  webkit_uri_scheme_response_set_status(response, status, reason);
  webkit_uri_scheme_response_set_content_type(response, type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_replace(headers, "Content-Type", type.c_str());
  soup_message_headers_replace(headers, "Content-Length", std::to_string(g_bytes_get_size(data)).c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response);
  // Only this function's own references are dropped; the finished request keeps what it needs.
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(data);
}

// Used for foreign origins and unknown paths, so these end as load errors, not HTTP responses.
void fail(WebKitURISchemeRequest* request) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

// The installation's OAuth client settings; never carried in the executable.
std::optional<std::string> installed_config_json() {
  // The per-user config folder is tried first; /etc/tavio/config.json is read only when that gives
  // no text.
  if (auto dir = app_config_dir()) {
    if (auto text = read_file(*dir / "config.json")) return text;
  }
  return read_file("/etc/tavio/config.json");
}

void handle(WebKitURISchemeRequest* request, gpointer) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  // A URI outside the own origin is refused before its path is looked at.
  if (!uri || !is_own_origin(uri)) return fail(request);
  const char* path = webkit_uri_scheme_request_get_path(request);
  const std::string p = path ? path : "";
  // The config key is checked before the embedded assets, so no asset can answer for it. A missing
  // file gives an empty 404 instead of a load error.
  if (request_key(p) == kConfigJsonKey) {
    if (auto text = installed_config_json()) return respond(request, std::move(*text), "application/json", 200, "OK");
    return respond(request, "", "text/plain", 404, "Not Found");
  }
  auto asset = resolve_asset(web_files(), p);
  if (!asset) return fail(request);
  respond(request, std::move(asset->bytes), asset->content_type, 200, "OK");
}

}  // namespace

void register_page_scheme(WebKitWebContext* context) {
  const std::string scheme(config::kPageScheme);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // The scheme is marked secure and CORS-enabled on the context before the handler is registered
  // for it.
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), handle, nullptr, nullptr);
}

}  // namespace tavio::linux_shell
