// Large byte answers and bodies through shared memory with the web process
// (see webext/shared_bytes_extension.cpp): the page receives an answer as an
// ArrayBuffer over the same memory, and hands large bodies over the same way.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <optional>
#include <vector>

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

// A descriptor of an open file for the page's extension to read the file
// from; -1 when it cannot be made.
int page_descriptor_of(const OpenFile& file);

// `size` bytes of an open file from `offset` on, read into memory (the
// answer for a page without the extension); short when it cannot be read.
SharedBytes read_open_file(const OpenFile& file, std::size_t size, std::uint64_t offset = 0);

// Sends a memory file (or a file's descriptor) to the page's extension,
// which reads `size` bytes from it from `offset` on, then finishes the
// request with a small JSON note naming it. Falls back to a plain byte
// answer made by `plain` when the page has no extension.
void finish_with_shared_answer(GtkHost& host, WebKitURISchemeRequest* request, int memory_file, std::size_t size,
                               std::function<SharedBytes()> plain, std::uint64_t offset = 0);

// Sends the descriptor of each open file among `files` to the page's
// extension, then finishes the request with a JSON note naming them in order
// ({"files": [{"id", "size"} or {"error"}]}). Fails the request as a whole
// when the page has no extension: the page then reads the files one by one.
void finish_with_shared_files(GtkHost& host, WebKitURISchemeRequest* request, const std::vector<FileAnswer>& files);

// Stores a body the page put into shared memory (message "qmx-put").
bool on_page_message(GtkHost& host, PageWindow& window, WebKitUserMessage* message);

// The memory file of the body a request names by id; -1 when it has not arrived (yet).
int take_shared_body(PageWindow& window, const std::string& id);

// The body in a memory file the page sealed against every change, mapped
// (and the descriptor closed); nothing when it is not sealed so or cannot be
// mapped, and the descriptor stays open.
std::optional<Body> mapped_body(int fd);

// The body in any other memory file the page sent, read into memory (a page
// could otherwise change bytes while they are used); closes the descriptor.
Body copied_body(int fd);

}  // namespace vx::host
