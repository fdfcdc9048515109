#pragma once
// How both programs, the desktop application and veltro-cli, start and end.

namespace veltro {

// Main thread, first thing. A write to a closed pipe or past a file-size limit fails (EPIPE, EFBIG),
// so the recording keeps its samples, instead of the signal killing the process.
void ignore_write_signals();

// Ends the process with `status` once the standard streams are flushed. The audio host and
// sound-server threads are detached and never joined; a recording still running keeps its journal,
// which the next start recovers.
[[noreturn]] void end_process(int status);

}  // namespace veltro
