// Requests on the page's origin: the embedded files, and the command bridge
// at "/__ipc".
#include <algorithm>
#include <cctype>
#include <cstring>

#include "assets.h"
#include "capability.h"
#include "fatal.h"
#include "gtk_host.h"
#include "runtime.h"
#include "shared_bytes.h"

namespace vx::host {
namespace {

constexpr const char* kIpcPath = "/__ipc";

// The parameter is an unsigned char because std::tolower is undefined for negative values, which a
// plain char above 127 can be.
std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// g_bytes_new copies the text, so the string may die before WebKit has read the body.
GBytes* bytes_of_text(const std::string& text) { return g_bytes_new(text.data(), text.size()); }

// Wraps shared bytes for WebKit without copying them.
GBytes* bytes_of_shared(const SharedBytes& data) {
  // The heap copy of the handle is the owner that the GBytes carries along: its free function
  // deletes it, so the bytes last until the last reader of the body lets go, whatever the caller
  // does with `data`.
  auto* keep = new SharedBytes(data);
  return g_bytes_new_with_free_func((*keep)->data(), (*keep)->size(),
                                    [](gpointer p) { delete static_cast<SharedBytes*>(p); }, keep);
}

// The reference to `body` can be dropped right after finishing, since the response stream holds
// its own.
void finish_text(WebKitURISchemeRequest* request, int status, const std::string& text) {
  GBytes* body = bytes_of_text(text);
  finish_request(request, status, "text/plain; charset=utf-8", body);
  g_bytes_unref(body);
}

// Grows the buffer by one chunk per read and trims it to what came. A body of 2.5 MiB takes reads
// of 1, 1 and 0.5 MiB; the short one ends the loop. A body of exactly 2 MiB needs a third read
// that gives 0 bytes. A request without a body stream gives empty bytes.
Bytes read_body(WebKitURISchemeRequest* request) {
  Bytes body;
  GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
  if (!stream) return body;
  constexpr gsize kChunk = 1 << 20;
  for (;;) {
    std::size_t used = body.size();
    body.resize(used + kChunk);
    gsize got = 0;
    if (!g_input_stream_read_all(stream, body.data() + used, kChunk, &got, nullptr, nullptr)) got = 0;
    body.resize(used + got);
    if (got < kChunk) break;
  }
  g_object_unref(stream);
  return body;
}

// Counted from the first wait of a request: when another body's arrival puts it back on the list,
// its first timer still finds it there and ends it.
constexpr guint kBodyWaitMs = 5000;

// Names the window by label, since it may close before the timer fires. The request pointer
// carries no reference of its own and is only compared until it is found in the window's list.
struct BodyWait {
  GtkHost* host;
  std::string label;
  WebKitURISchemeRequest* request;
};

}  // namespace

// Parks a request whose body has not arrived. The list owns the reference taken here; it is
// released either by the timer below or by on_page_message, which takes the request off the list
// and handles it again.
void GtkHost::wait_for_shared_body(PageWindow& w, WebKitURISchemeRequest* request) {
  g_object_ref(request);
  w.waiting_for_body.push_back(request);
  g_timeout_add(kBodyWaitMs, +[](gpointer data) -> gboolean {
    std::unique_ptr<BodyWait> wait(static_cast<BodyWait*>(data));
    if (PageWindow* w = wait->host->find(wait->label)) {
      auto& list = w->waiting_for_body;
      // A request no longer on the list has gone on with its body, and its pointer may be stale,
      // so it must not be touched.
      auto it = std::find(list.begin(), list.end(), wait->request);
      if (it != list.end()) {
        list.erase(it);
        finish_text(wait->request, 500, "the request body did not arrive");
        g_object_unref(wait->request);
      }
    }
    return G_SOURCE_REMOVE;
  }, new BodyWait{this, w.label, request});
}

// The extra header tells the page that this JSON is a note about shared bytes and not the
// command's own answer.
void finish_shared_note(WebKitURISchemeRequest* request, GBytes* note) {
  finish_request(request, 200, "application/json", note, "X-Qmx-Shared", "1");
}

// Builds the response around `body` and hands it to WebKit. The caller keeps its own reference to
// `body` and to the request, and drops them itself.
void finish_request(WebKitURISchemeRequest* request, int status, const char* content_type, GBytes* body,
                    const char* extra_header, const char* extra_value) {
  GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(body)));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), nullptr);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // WebKit needs the type in the headers themselves: fetch() and WebAssembly
  // streaming in workers read it from there.
  soup_message_headers_append(headers, "Content-Type", content_type);
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  if (extra_header) soup_message_headers_append(headers, extra_header, extra_value);
  // Comparing the first 9 characters also matches a type with parameters, such as "text/html;
  // charset=utf-8".
  if (std::strncmp(content_type, "text/html", 9) == 0) {
    soup_message_headers_append(headers, "Content-Security-Policy", std::string(content_security_policy()).c_str());
  }
  // The response takes ownership of the headers, so they are not released below as the stream and
  // the response are.
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_response_set_content_type(response, content_type);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

// Claims the request: whoever gets true must finish it and drop the reference make_responder took.
// False means let_go_of_unanswered already dropped it, and the pointer may no longer be used.
bool GtkHost::take_unanswered(WebKitURISchemeRequest* request) { return unanswered_.erase(request) > 0; }

// Drops the requests without a response. Answers that come later fail in take_unanswered, which
// uses the pointer merely as a key.
void GtkHost::let_go_of_unanswered() {
  for (WebKitURISchemeRequest* request : unanswered_) g_object_unref(request);
  unanswered_.clear();
}

// Gives the function a command answers through. It may be called off the event loop: each path
// ends in a `post`, and the request and `unanswered_` are touched only there.
Responder GtkHost::make_responder(WebKitURISchemeRequest* request) {
  g_object_ref(request);
  unanswered_.insert(request);
  // Shared by all copies of the responder, so a second answer is caught whichever copy it comes
  // through.
  auto answered = std::make_shared<std::atomic<bool>>(false);
  auto finish = [this, request](const Answer& answer) {
    if (!take_unanswered(request)) return;
    switch (answer.kind()) {
      case Answer::Kind::Json: {
        // Text that is not valid UTF-8 gets replacement characters; by default dump would throw
        // here.
        GBytes* body = bytes_of_text(answer.value().dump(-1, ' ', false, Json::error_handler_t::replace));
        finish_request(request, 200, "application/json", body);
        g_bytes_unref(body);
        break;
      }
      case Answer::Kind::Bytes: {
        GBytes* body = answer.data() ? bytes_of_shared(answer.data()) : g_bytes_new(nullptr, 0);
        finish_request(request, 200, "application/octet-stream", body);
        g_bytes_unref(body);
        break;
      }
      case Answer::Kind::File:
      case Answer::Kind::Files:
        // Handed to the page's extension below; neither gets here.
        finish_text(request, 500, "the page cannot take shared files");
        break;
      case Answer::Kind::Error:
        finish_text(request, 500, answer.error_text());
        break;
      case Answer::Kind::None:
        // Never answered: the process is leaving. The request is let go all
        // the same: it would keep its web context alive while the pages close.
        break;
    }
    g_object_unref(request);
  };
  return [this, request, answered, finish](Answer answer) {
    if (answered->exchange(true)) fatal("a command answered twice");
    // An answer of 262144 bytes goes through shared memory, one of 262143 is posted below as a
    // plain response.
    if (answer.kind() == Answer::Kind::Bytes && answer.data() && answer.data()->size() >= kSharedAnswerMin) {
      // Large answers go through shared memory; the copy into it never runs
      // on the event loop, also for the answers of synchronous commands.
      blocking_pool().spawn([this, request, data = answer.data()] {
        // A result of -1 is passed on as it is: finish_with_shared_answer then sends the bytes in
        // a plain response.
        int memory_file = memory_file_with(*data);
        post([this, request, memory_file, data] {
          if (!take_unanswered(request)) {
            // Nobody has taken over the descriptor yet, so it must be closed here.
            if (memory_file >= 0) ::close(memory_file);
            return;
          }
          finish_with_shared_answer(*this, request, memory_file, data->size(), [data] { return data; });
          g_object_unref(request);
        });
      });
      return;
    }
    if (answer.kind() == Answer::Kind::File) {
      // The page's extension reads the file itself: its bytes never pass
      // through this process.
      post([this, request, file = answer.open_file(), size = answer.file_size(), offset = answer.file_offset()] {
        if (!take_unanswered(request)) return;
        finish_with_shared_answer(
            *this, request, page_descriptor_of(*file), size,
            [file, size, offset] { return read_open_file(*file, size, offset); }, offset);
        g_object_unref(request);
      });
      return;
    }
    if (answer.kind() == Answer::Kind::Files) {
      post([this, request, answer = std::move(answer)] {
        if (!take_unanswered(request)) return;
        finish_with_shared_files(*this, request, answer.files());
        g_object_unref(request);
      });
      return;
    }
    post([finish, answer = std::move(answer)] { finish(answer); });
  };
}

// Runs for a new request and again from on_page_message for one that waited for its body, so
// nothing may be used up before the wait: the checks and the call are made afresh each time.
void GtkHost::handle_scheme_request(WebKitURISchemeRequest* request) {
  PageWindow* w = find(webkit_uri_scheme_request_get_web_view(request));
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const char* path = webkit_uri_scheme_request_get_path(request);
  // With the slash in the prefix, an address that merely begins with the origin's characters and
  // goes on differently does not match.
  std::string expected_prefix = std::string(kOrigin) + "/";
  if (!w || !uri || !std::string_view(uri).starts_with(expected_prefix)) {
    finish_text(request, 403, "forbidden");
    return;
  }
  std::string p = path ? path : "/";

  if (p == kNoticesPath && !program_notices().empty()) {
    const std::string_view notices = program_notices();
    // The bytes are neither copied nor freed, so the notices must stay in memory as long as WebKit
    // may read them.
    GBytes* body = g_bytes_new_static(notices.data(), notices.size());
    finish_request(request, 200, std::string(content_type_of(p)).c_str(), body);
    g_bytes_unref(body);
    return;
  }

  if (p != kIpcPath) {
    // The embedded page. Decompressing the largest files takes a few
    // milliseconds: do it off the event loop.
    const embed::EmbeddedFile* file = find_asset(embed::files(), p);
    if (!file) {
      finish_text(request, 404, "not found");
      return;
    }
    // Keeps the request alive while the file is unpacked; the posted function drops it after
    // either outcome.
    g_object_ref(request);
    blocking_pool().spawn([this, request, file] {
      auto plain = decompress_asset(*file);
      post([request, file, plain = std::move(plain)]() mutable {
        if (!plain) {
          finish_text(request, 500, "damaged embedded file");
        } else {
          GBytes* body = bytes_of_shared(share(std::move(*plain)));
          finish_request(request, 200, std::string(content_type_of(file->key)).c_str(), body);
          g_bytes_unref(body);
        }
        g_object_unref(request);
      });
    });
    return;
  }

  // The command bridge: only from our own pages, with the window's key.
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* key = headers ? soup_message_headers_get_one(headers, "x-qmx-key") : nullptr;
  const char* command = headers ? soup_message_headers_get_one(headers, "x-qmx-cmd") : nullptr;
  const char* origin = headers ? soup_message_headers_get_one(headers, "Origin") : nullptr;
  // A missing Origin header is accepted, but one that is present must equal our origin.
  if (!method || std::string_view(method) != "POST" || !key || w->key != key || !command ||
      (origin && std::string_view(origin) != kOrigin)) {
    finish_text(request, 403, "forbidden");
    return;
  }

  Call call;
  call.command = command;
  call.label = w->label;
  std::string label = w->label;
  // Holds the label and looks the window up at delivery, so a message for a window closed
  // meanwhile is dropped.
  call.send_channel = [this, label](std::uint64_t channel, const Json& message) {
    post([this, label, channel, message] {
      if (PageWindow* target = find(label)) deliver(*target, {{"channel", channel}, {"message", message}});
    });
  };
  const bool raw = soup_message_headers_get_one(headers, "x-qmx-raw") != nullptr;
  // In a raw call the body is the payload, so other values travel as headers. Names are lowercased
  // for lookup ("Content-Type" becomes "content-type"), and of repeated headers the last one
  // stays.
  if (raw) {
    SoupMessageHeadersIter iter;
    soup_message_headers_iter_init(&iter, headers);
    const char *name = nullptr, *value = nullptr;
    while (soup_message_headers_iter_next(&iter, &name, &value)) {
      std::string n = lower(name);
      // Leaves out the bridge's own headers, the window's key among them.
      if (!n.starts_with("x-qmx-")) call.headers[n] = value;
    }
  }
  const char* shared_id = soup_message_headers_get_one(headers, "x-qmx-shared-body");
  if (!shared_id) {
    dispatch_call(request, std::move(call), Body(read_body(request)), raw);
    return;
  }
  // The body went ahead through shared memory; it may not have arrived yet.
  int memory_file = take_shared_body(*w, shared_id);
  // The call built so far is dropped here and built again from the headers when the request comes
  // back.
  if (memory_file < 0) {
    wait_for_shared_body(*w, request);
    return;
  }
  // A sealed body is mapped as it is, at once; copying an unsealed one out of
  // shared memory is no work for the event loop.
  if (std::optional<Body> mapped = mapped_body(memory_file)) {
    dispatch_call(request, std::move(call), std::move(*mapped), raw);
    return;
  }
  // The copy outlives this function, so the request needs a reference until it is dispatched.
  g_object_ref(request);
  blocking_pool().spawn([this, request, memory_file, raw, call = std::move(call)]() mutable {
    Body body = copied_body(memory_file);
    post([this, request, raw, call = std::move(call), body = std::move(body)]() mutable {
      dispatch_call(request, std::move(call), std::move(body), raw);
      g_object_unref(request);
    });
  });
}

// Looks the window up again by label, because it may have closed while the body was copied.
void GtkHost::dispatch_call(WebKitURISchemeRequest* request, Call call, Body body, bool raw) {
  PageWindow* w = find(call.label);
  if (!w) {
    finish_text(request, 403, "forbidden");
    return;
  }
  if (raw) {
    call.body = std::move(body);
  } else {
    try {
      // An empty body counts as {}, so a command without arguments needs none. A body of [1]
      // parses but is refused below, since arguments are looked up by name.
      call.args = body.empty() ? Json::object() : Json::parse(body.bytes().begin(), body.bytes().end());
    } catch (const Json::exception& e) {
      finish_text(request, 500, "invalid args for command `" + call.command + "`: " + e.what());
      return;
    }
    if (!call.args.is_object()) {
      finish_text(request, 500, "invalid args for command `" + call.command + "`: expected a map");
      return;
    }
  }

  // From here on the request must be answered through `respond`; the failures above finish it
  // directly because no responder exists yet.
  Responder respond = make_responder(request);
  // Commands with this prefix are the host's own and need a capability for the window's label; the
  // others go to the program's handler.
  if (call.command.starts_with("plugin:")) {
    if (!config::capability_allows(call.label, call.command)) {
      respond(Answer::error(call.command + " not allowed for window " + call.label));
      return;
    }
    handle_host_command(*w, std::move(call), std::move(respond));
    return;
  }
  if (handlers_.invoke) {
    handlers_.invoke(std::move(call), std::move(respond));
  } else {
    respond(Answer::error("Command " + call.command + " not found"));
  }
}

}  // namespace vx::host
