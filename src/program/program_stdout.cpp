// Every program's standard output is line-buffered, whatever it goes to: a
// terminal, a pipe, a file, the session's log of a menu launch. Each line is
// then written as it is printed, so a log that takes standard output and
// standard error together holds them in the order they were written, and a
// signal that ends the process loses no line already printed. The programs
// print a few lines only, so the cost is nothing.
//
// Linked into every program through the demo core; set during static
// initialisation, before main and before anything is written.
#include <cstdio>

namespace {

[[maybe_unused]] const int program_stdout_lines = setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);

}  // namespace
