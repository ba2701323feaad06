#include "args.h"
#include "opened_archives.h"

namespace vx::packed {

Answer archive_open_command(OpenedArchives& archives, const Call& call) {
  Args args(call);
  std::string path = args.text("path");
  std::optional<std::string> password = args.optional_text("password");
  std::uint64_t listed = args.u64("listed");
  // What the page can still take from archives in this reading; each entry
  // past it is told on the progress channel as the unpacking meets it.
  std::optional<std::uint64_t> limit = args.optional_u64("limit");
  std::function<void(std::uint64_t)> on_over_limit;
  if (call.args.contains("progress") && !call.args["progress"].is_null()) {
    Channel progress = args.channel("progress");
    on_over_limit = [progress](std::uint64_t index) { progress.send(Json{{"overLimit", index}}); };
  }
  // Only archives the program was handed or a scan found: the unpacker
  // opens the path through the grants.
  return archives.open(call.label, path, password, listed, limit, std::move(on_over_limit));
}

Answer archive_entry_command(OpenedArchives& archives, const Call& call) {
  Args args(call);
  std::string path = args.text("path");
  std::uint64_t index = args.u64("index");
  return archives.entry(call.label, path, index, args.optional_u64("limit"));
}

Answer archive_close_command(OpenedArchives& archives, const Call& call) {
  std::string path = Args(call).text("path");
  archives.close(call.label, path);
  return Answer::null();
}

}  // namespace vx::packed
