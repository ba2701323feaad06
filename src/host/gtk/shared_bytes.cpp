/*
 * Carries large answers and request bodies between this process and a page's extension by passing
 * file descriptors in WebKit user messages. Going out, a descriptor is sent under a fresh id and
 * the request is finished with a small JSON note naming it. Until a view's extension has confirmed
 * storing something, requests wait for its reply; afterwards the note goes out at once. Coming in,
 * on_page_message files a descriptor in the window and handles the waiting requests again, which
 * fetch it with take_shared_body and turn it into a Body by mapping or copying.
 */
#include "shared_bytes.h"

#include <fcntl.h>
#include <gio/gunixfdlist.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "gtk_host.h"

namespace vx::host {
namespace {

// Limit for one window: with 64 bodies stored, the next one first pushes another out, so
// descriptors do not pile up.
constexpr std::size_t kMaxWaitingBodies = 64;

// What on_reply needs to finish one answer: the id and size for the note, or `plain` to make the
// bytes when the extension did not store them. It owns a reference to the request.
struct SharedAnswer {
  GtkHost* host;
  WebKitURISchemeRequest* request;
  std::size_t size;
  std::function<SharedBytes()> plain;
  std::string id;
};

// F_SEAL_SEAL closes the set itself; the other three fix the size and the content.
constexpr unsigned kAllSeals = F_SEAL_SEAL | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE;

bool seal(int fd) { return fcntl(fd, F_ADD_SEALS, kAllSeals) == 0; }

// F_SEAL_SEAL is not asked for: seals can be added but not removed, so the other three already
// hold for good.
bool sealed_against_change(int fd) {
  int seals = fcntl(fd, F_GET_SEALS);
  return seals >= 0 && (seals & (F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE)) == (F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE);
}

// Gives the whole file or nothing: a failed or short read clears the buffer, so no half-filled
// body gets out. Reading with pread leaves out of account where the sender left the file position.
Bytes read_memory_file(int fd) {
  Bytes body;
  struct stat st {};
  bool ok = fstat(fd, &st) == 0;
  std::size_t size = ok ? static_cast<std::size_t>(st.st_size) : 0;
  body.resize(size);
  std::size_t done = 0;
  while (ok && done < size) {
    ssize_t n = ::pread(fd, body.data() + done, size - done, static_cast<off_t>(done));
    if (n <= 0) ok = false;
    else done += static_cast<std::size_t>(n);
  }
  if (!ok) body.clear();
  return body;
}

// The id goes in without escaping, which holds because send_descriptor makes it as a UUID. 300000
// bytes give {"id":"...","size":300000}.
GBytes* note_for(const std::string& id, std::size_t size) {
  std::string note = "{\"id\":\"" + id + "\",\"size\":" + std::to_string(size) + "}";
  return g_bytes_new(note.data(), note.size());
}

void answer_plain(WebKitURISchemeRequest* request, const SharedBytes& bytes) {
  auto* keep = new SharedBytes(bytes);
  GBytes* body = g_bytes_new_with_free_func((*keep)->data(), (*keep)->size(),
                                            [](gpointer p) { delete static_cast<SharedBytes*>(p); }, keep);
  finish_request(request, 200, "application/octet-stream", body);
  g_bytes_unref(body);
}

// Set on a web view once its page's extension has stored an answer: from
// then on answers go out without waiting for the extension's reply.
constexpr const char* kExtensionProven = "qmx-shared-proven";

// Must be called once for each reply, as it also finishes the asynchronous call. A missing reply
// or one of another name counts as not stored.
bool stored_by_extension(GObject* view, GAsyncResult* result) {
  WebKitUserMessage* reply = webkit_web_view_send_message_to_page_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
  bool stored = reply && std::strcmp(webkit_user_message_get_name(reply), "qmx-shared-ok") == 0;
  if (reply) g_object_unref(reply);
  if (stored) g_object_set_data(view, kExtensionProven, GINT_TO_POINTER(1));
  return stored;
}

// Hands a descriptor (taken over) to the page's extension under a new id
// and gives the id; the extension reads `size` bytes from `offset` on. The
// extension's reply goes to `on_reply` when one is given.
std::string send_descriptor(WebKitWebView* view, int fd, std::size_t size, std::uint64_t offset,
                            GAsyncReadyCallback on_reply, gpointer data) {
  char* raw_id = g_uuid_string_random();
  std::string id = raw_id;
  g_free(raw_id);
  GUnixFDList* fds = g_unix_fd_list_new();
  // The list keeps a duplicate of the descriptor, so the one passed in is closed right after.
  gint handle = g_unix_fd_list_append(fds, fd, nullptr);
  ::close(fd);
  WebKitUserMessage* message =
      webkit_user_message_new_with_fd_list("qmx-shared",
                                           g_variant_new("(shtt)", id.c_str(), handle, guint64{size}, guint64{offset}), fds);
  g_object_unref(fds);
  webkit_web_view_send_message_to_page(view, message, nullptr, on_reply, data);
  return id;
}

// The header value "files" sets this note apart from that of a single answer, which carries "1".
void finish_files_note(WebKitURISchemeRequest* request, const std::string& note) {
  GBytes* body = g_bytes_new(note.data(), note.size());
  finish_request(request, 200, "application/json", body, "X-Qmx-Shared", "files");
  g_bytes_unref(body);
}

void finish_failed(WebKitURISchemeRequest* request, const std::string& text) {
  GBytes* body = g_bytes_new(text.data(), text.size());
  finish_request(request, 500, "text/plain; charset=utf-8", body);
  g_bytes_unref(body);
}

// Several descriptors sent to an extension not yet proven: the request is
// finished once every one of them was stored, or failed when one was not.
struct SharedFiles {
  // A reference owned by this struct, dropped with the last reply.
  WebKitURISchemeRequest* request;
  std::string note;
  std::size_t waiting = 0;
  bool stored = true;
};

// Shared by the replies of one request; the one that brings `waiting` to 0 finishes the request
// and frees the struct.
void on_files_reply(GObject* source, GAsyncResult* result, gpointer data) {
  auto* files = static_cast<SharedFiles*>(data);
  // The reply is evaluated first on purpose: with the operands swapped, an earlier failure would
  // skip finishing the later calls.
  files->stored = stored_by_extension(source, result) && files->stored;
  if (--files->waiting > 0) return;
  std::unique_ptr<SharedFiles> done(files);
  if (done->stored) finish_files_note(done->request, done->note);
  else finish_failed(done->request, "the page could not take the files");
  g_object_unref(done->request);
}

// Runs while the view's extension is not yet proven. The descriptor is already closed by then, so
// the fallback gets its bytes from `plain`.
void on_reply(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<SharedAnswer> answer(static_cast<SharedAnswer*>(data));
  if (stored_by_extension(source, result)) {
    GBytes* body = note_for(answer->id, answer->size);
    finish_shared_note(answer->request, body);
    g_bytes_unref(body);
  } else {
    answer_plain(answer->request, answer->plain());
  }
  g_object_unref(answer->request);
}

}  // namespace

// For an executable /opt/app/bin/tool this is /opt/app/bin/webext; empty when the link cannot be
// read.
std::string shared_bytes_extension_dir() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : (exe.parent_path() / "webext").string();
}

int memory_file_with(const Bytes& bytes) {
  // Without MFD_ALLOW_SEALING the file would refuse the seals added below.
  int fd = memfd_create("qmx-answer", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) return -1;
  const std::uint8_t* p = bytes.data();
  std::size_t left = bytes.size();
  // write may take fewer bytes than offered, so the loop goes on from where it stopped. Empty
  // input skips it and gives an empty file.
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n <= 0) {
      ::close(fd);
      return -1;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  // Sealing has to follow the writing, since F_SEAL_WRITE refuses further writes.
  seal(fd);
  return fd;
}

int page_descriptor_of(const OpenFile& file) {
  // The web process runs as the user and outside any sandbox here, so the
  // file's own read-only descriptor gives it nothing it could not open
  // itself, and spares a copy of the whole file.
  return fcntl(file.fd(), F_DUPFD_CLOEXEC, 0);
}

SharedBytes read_open_file(const OpenFile& file, std::size_t size, std::uint64_t offset) {
  Bytes out(size);
  std::size_t done = 0;
  while (done < size) {
    // A duplicate from page_descriptor_of shares its file position with this descriptor; pread
    // takes an explicit offset and does not move it.
    ssize_t n = ::pread(file.fd(), out.data() + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  // If the file ends early or a read fails, the unread tail is cut off instead of being sent as
  // zeros.
  out.resize(done);
  return share(std::move(out));
}

// Takes over `memory_file` on every path: it is closed in the fallback or by send_descriptor.
void finish_with_shared_answer(GtkHost& host, WebKitURISchemeRequest* request, int memory_file, std::size_t size,
                               std::function<SharedBytes()> plain, std::uint64_t offset) {
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  if (memory_file < 0 || !view || !host.find(view)) {
    if (memory_file >= 0) ::close(memory_file);
    answer_plain(request, plain());
    return;
  }
  if (g_object_get_data(G_OBJECT(view), kExtensionProven)) {
    // The message and the answer travel to the web process over one
    // connection, in order: the descriptor is there before the page asks
    // for it, and the page's thread is not needed twice per answer.
    std::string id = send_descriptor(view, memory_file, size, offset, nullptr, nullptr);
    GBytes* body = note_for(id, size);
    finish_shared_note(request, body);
    g_bytes_unref(body);
    return;
  }
  // The caller drops its reference on return, but the request has to last until on_reply.
  g_object_ref(request);
  auto* answer = new SharedAnswer{&host, request, size, std::move(plain), {}};
  // The id can be filled in after sending, because the reply is delivered later by the event loop
  // and not from within this call.
  answer->id = send_descriptor(view, memory_file, size, offset, on_reply, answer);
}

void finish_with_shared_files(GtkHost& host, WebKitURISchemeRequest* request, const std::vector<FileAnswer>& files) {
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  if (!view || !host.find(view)) {
    finish_failed(request, "the page cannot take shared files");
    return;
  }
  const bool proven = g_object_get_data(G_OBJECT(view), kExtensionProven) != nullptr;
  // A view already proven needs no bookkeeping, so the null pointer also stands for "do not wait"
  // below.
  auto* waiting = proven ? nullptr : new SharedFiles{request, {}, 0, true};
  Json note = Json::array();
  for (const FileAnswer& file : files) {
    int fd = file.file ? page_descriptor_of(*file.file) : -1;
    if (fd < 0) {
      // A file that cannot be handed over gets an error entry in its place, so the entries keep
      // the order of `files` and the others still go out.
      note.push_back({{"error", file.file ? std::string("failed to read file: ") + std::strerror(errno) : file.error}});
      continue;
    }
    if (waiting) waiting->waiting += 1;
    std::string id = send_descriptor(view, fd, file.size, 0, waiting ? on_files_reply : nullptr, waiting);
    note.push_back({{"id", id}, {"size", file.size}});
  }
  std::string text = Json{{"files", std::move(note)}}.dump(-1, ' ', false, Json::error_handler_t::replace);
  // Also covers an empty list and one with nothing but errors: no reply will come, so the request
  // is finished here.
  if (!waiting || waiting->waiting == 0) {
    delete waiting;
    finish_files_note(request, text);
    return;
  }
  g_object_ref(request);
  waiting->note = std::move(text);
}

// False leaves a message of another name to the caller; true means it was dealt with, even if it
// held no usable descriptor.
bool on_page_message(GtkHost& host, PageWindow& w, WebKitUserMessage* message) {
  if (std::strcmp(webkit_user_message_get_name(message), "qmx-put") != 0) return false;
  const char* id = nullptr;
  gint32 handle = -1;
  g_variant_get(webkit_user_message_get_parameters(message), "(&sh)", &id, &handle);
  GUnixFDList* fds = webkit_user_message_get_fd_list(message);
  int fd = fds ? g_unix_fd_list_get(fds, handle, nullptr) : -1;
  if (fd < 0) return true;
  if (w.shared_bodies.size() >= kMaxWaitingBodies) {
    // Bodies nobody asked for: drop the oldest.
    ::close(w.shared_bodies.begin()->second);
    w.shared_bodies.erase(w.shared_bodies.begin());
  }
  w.shared_bodies[id] = fd;
  // Requests that arrived before their body go on now.
  std::vector<WebKitURISchemeRequest*> waiting;
  // The list is emptied first because handle_scheme_request puts a request whose body is still
  // missing back on it, with a new reference.
  waiting.swap(w.waiting_for_body);
  for (WebKitURISchemeRequest* r : waiting) {
    host.handle_scheme_request(r);
    g_object_unref(r);
  }
  return true;
}

// Removes the entry, so the caller owns the descriptor and the same id cannot be taken twice.
int take_shared_body(PageWindow& w, const std::string& id) {
  auto it = w.shared_bodies.find(id);
  if (it == w.shared_bodies.end()) return -1;
  int fd = it->second;
  w.shared_bodies.erase(it);
  return fd;
}

std::optional<Body> mapped_body(int fd) {
  struct stat st {};
  // The seals are checked before the size is read, so the size can no longer change. An empty file
  // is left to copied_body, as mmap refuses a length of 0.
  if (!sealed_against_change(fd) || fstat(fd, &st) != 0 || st.st_size <= 0) return std::nullopt;
  std::size_t size = static_cast<std::size_t>(st.st_size);
  void* map = mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
  if (map == MAP_FAILED) return std::nullopt;
  ::close(fd);
  // The mapping stays valid after the descriptor is closed and is undone when the last holder of
  // this pointer goes.
  std::shared_ptr<const void> mapping(map, [size](const void* p) { munmap(const_cast<void*>(p), size); });
  return Body(std::move(mapping), std::span<const std::uint8_t>(static_cast<const std::uint8_t*>(map), size));
}

Body copied_body(int fd) {
  Bytes copy = read_memory_file(fd);
  ::close(fd);
  return Body(std::move(copy));
}

}  // namespace vx::host
