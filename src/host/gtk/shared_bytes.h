// Large byte answers and bodies through shared memory with the web process
// (see webext/shared_bytes_extension.cpp): the page receives an answer as an
// ArrayBuffer over the same memory, and hands large bodies over the same way.
#pragma once

#include <webkit2/webkit2.h>

#include "answer.h"

namespace vx::host {

class GtkHost;
struct PageWindow;

// Answers at least this large travel through shared memory.
inline constexpr std::size_t kSharedAnswerMin = 256 * 1024;

// Where the extension lives: beside the executable.
std::string shared_bytes_extension_dir();

// A sealed-off memory file holding the bytes; -1 when it cannot be made.
int memory_file_with(const Bytes& bytes);

// Sends the bytes to the page's extension, then finishes the request with a
// small JSON note naming them. Falls back to a plain byte answer when the
// page has no extension.
void finish_with_shared_answer(GtkHost& host, WebKitURISchemeRequest* request, int memory_file, SharedBytes bytes);

// Stores a body the page put into shared memory (message "qmx-put").
bool on_page_message(GtkHost& host, PageWindow& window, WebKitUserMessage* message);

// The memory file of the body a request names by id; -1 when it has not arrived (yet).
int take_shared_body(PageWindow& window, const std::string& id);

// Reads a whole memory file and closes it; empty when it cannot be read.
Bytes read_memory_file(int fd);

}  // namespace vx::host
