// A web-process extension that carries large byte answers and bodies between
// the program and its pages through shared memory, since WebKit moves custom
// scheme data in 8 KiB pieces. It gives the page two functions:
//   __qmxShared.take(id) -> ArrayBuffer | null   (an answer the program sent)
//   __qmxShared.put(bytes) -> id                 (a body for the next request)
// Answers arrive as sealed memory files, or as the descriptor of the file
// the page reads (with where in it); bodies leave as sealed memory files, which the program
// maps instead of copying.
// Only the top frame of the program's own origin gets them.
#include <fcntl.h>
#include <gio/gunixfdlist.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <webkit2/webkit-web-extension.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <optional>
#include <string>

namespace {

constexpr const char* kOriginPrefix = "qmx://app/";

struct Received {
  int fd = -1;
  std::size_t size = 0;
  std::uint64_t offset = 0;  // where the bytes start in the file
};

// Answers received and not yet taken, by id, and their ids in the order
// they came. The web process runs on one thread.
std::map<std::string, Received>& received() {
  static auto* map = new std::map<std::string, Received>();
  return *map;
}

std::deque<std::string>& arrival() {
  static auto* order = new std::deque<std::string>();
  return *order;
}

// Answers a page never took (it was reloaded while reading) are dropped,
// oldest first, beyond this many.
constexpr std::size_t kMaxReceived = 256;

void store(const std::string& id, Received r) {
  auto& map = received();
  auto& order = arrival();
  while (map.size() >= kMaxReceived && !order.empty()) {
    auto old = map.find(order.front());
    order.pop_front();
    close(old->second.fd);
    map.erase(old);
  }
  map[id] = r;
  order.push_back(id);
}

std::optional<Received> take_received(const char* id) {
  auto it = id ? received().find(id) : received().end();
  if (it == received().end()) return std::nullopt;
  Received r = it->second;
  received().erase(it);
  auto& order = arrival();
  order.erase(std::find(order.begin(), order.end(), std::string(id)));
  return r;
}

gboolean on_message(WebKitWebPage*, WebKitUserMessage* message, gpointer) {
  if (std::strcmp(webkit_user_message_get_name(message), "qmx-shared") != 0) return FALSE;
  const char* id = nullptr;
  gint32 handle = -1;
  guint64 size = 0;
  guint64 offset = 0;
  g_variant_get(webkit_user_message_get_parameters(message), "(&shtt)", &id, &handle, &size, &offset);
  GUnixFDList* fds = webkit_user_message_get_fd_list(message);
  int fd = fds ? g_unix_fd_list_get(fds, handle, nullptr) : -1;
  const bool ok = fd >= 0;
  if (ok) store(id, Received{fd, static_cast<std::size_t>(size), offset});
  // The program waits for this reply only until a first answer was stored.
  webkit_user_message_send_reply(message, webkit_user_message_new(ok ? "qmx-shared-ok" : "qmx-shared-failed", nullptr));
  return TRUE;
}

JSCValue* take(const char* id, gpointer) {
  JSCContext* context = jsc_context_get_current();
  std::optional<Received> taken = take_received(id);
  if (!taken) return jsc_value_new_null(context);
  Received r = *taken;
  // JavaScriptCore keeps array buffers in its own caged memory, so the bytes
  // are read once into a new buffer rather than mapped.
  JSCValue* array = jsc_value_new_typed_array(context, JSC_TYPED_ARRAY_UINT8, r.size);
  gsize length = 0;
  auto* target = static_cast<char*>(jsc_value_typed_array_get_data(array, &length));
  std::size_t done = 0;
  while (done < r.size) {
    ssize_t n = pread(r.fd, target + done, r.size - done, static_cast<off_t>(r.offset + done));
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  close(r.fd);
  JSCValue* buffer = done == r.size ? jsc_value_typed_array_get_buffer(array) : jsc_value_new_null(context);
  g_object_unref(array);
  return buffer;
}

char* put(JSCValue* bytes, gpointer page) {
  if (!jsc_value_is_typed_array(bytes)) return g_strdup("");
  gsize length = 0;
  const void* data = jsc_value_typed_array_get_data(bytes, &length);
  const std::size_t size = jsc_value_typed_array_get_size(bytes);  // in bytes
  int fd = memfd_create("qmx-body", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) return g_strdup("");
  const char* p = static_cast<const char*>(data);
  std::size_t left = size;
  while (left > 0) {
    ssize_t n = write(fd, p, left);
    if (n <= 0) {
      close(fd);
      return g_strdup("");
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  // Sealed, the program maps the body instead of copying it: nothing can
  // change it any more.
  fcntl(fd, F_ADD_SEALS, F_SEAL_SEAL | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE);
  char* id = g_uuid_string_random();
  GUnixFDList* fds = g_unix_fd_list_new();
  gint handle = g_unix_fd_list_append(fds, fd, nullptr);
  close(fd);
  WebKitUserMessage* message =
      webkit_user_message_new_with_fd_list("qmx-put", g_variant_new("(sh)", id, handle), fds);
  g_object_unref(fds);
  webkit_web_page_send_message_to_view(WEBKIT_WEB_PAGE(page), message, nullptr, nullptr, nullptr);
  return id;
}

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
  if (!webkit_frame_is_main_frame(frame)) return;
  const char* uri = webkit_frame_get_uri(frame);
  if (!uri || std::strncmp(uri, kOriginPrefix, std::strlen(kOriginPrefix)) != 0) return;
  JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
  JSCValue* object = jsc_value_new_object(context, nullptr, nullptr);
  JSCValue* take_fn = jsc_value_new_function(context, "take", G_CALLBACK(take), nullptr, nullptr, JSC_TYPE_VALUE, 1,
                                             G_TYPE_STRING);
  JSCValue* put_fn = jsc_value_new_function(context, "put", G_CALLBACK(put), g_object_ref(page), g_object_unref,
                                            G_TYPE_STRING, 1, JSC_TYPE_VALUE);
  jsc_value_object_set_property(object, "take", take_fn);
  jsc_value_object_set_property(object, "put", put_fn);
  jsc_context_set_value(context, "__qmxShared", object);
  g_object_unref(take_fn);
  g_object_unref(put_fn);
  g_object_unref(object);
  g_object_unref(context);
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  g_signal_connect(page, "user-message-received", G_CALLBACK(on_message), nullptr);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(on_window_object_cleared),
                   nullptr);
}
