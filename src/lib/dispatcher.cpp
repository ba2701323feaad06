/*
 * Routes a command to its handler and sends the answer through the responder, either before
 * returning or later from a pool thread.
 */
#include "dispatcher.h"

#include "args.h"
#include "runtime.h"

namespace vx {

bool dispatch_test_command(Shell& shell, Call& call, host::Responder& respond);

namespace {

// Only ArgError becomes an answer here; another exception leaves this function, and on a pool
// thread it is fatal.
Answer run_handler(const CommandHandler& handler, Call& call) {
  try {
    return handler(call);
  } catch (const ArgError& e) {
    return Answer::error(e.what());
  }
}

}  // namespace

void dispatch(Shell& shell, Call call, host::Responder respond) {
  if (dispatch_test_command(shell, call, respond)) return;
  auto index = find_command(call.command);
  if (!index) {
    respond(Answer::error("Command " + call.command + " not found"));
    return;
  }
  const CommandHandler& handler = shell.commands.handler(*index);
  if (kCommands[*index].kind != CommandKind::Task) {
    respond(run_handler(handler, call));
    return;
  }
  // The handler is captured by reference, so the shell's table must outlive the job; call and
  // responder move into it.
  blocking_pool().spawn([&handler, call = std::move(call), respond = std::move(respond)]() mutable {
    respond(run_handler(handler, call));
  });
}

}  // namespace vx
