#pragma once

namespace veltro::assembly {

// Main thread, once. Assembles the desktop application and hands the main thread to the shell's event
// loop; the process ends with the loop's exit code, so this does not return.
[[noreturn]] void run();

}  // namespace veltro::assembly
