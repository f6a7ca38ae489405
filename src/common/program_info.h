// program_info.h - the "--help" and "--version" arguments that both
// programs answer before anything else, and the version line.

#pragma once

#include <string>

namespace qv {

enum class InfoRequest { None, Help, Version };

// The first "--help" or "--version" among the arguments after the program
// name; None when there is neither.
InfoRequest FindInfoRequest(int argc, const char *const *argv);

// "<program> <release> (<product>)" and a line end on standard output,
// for example "kerlo 1.5.0 (Kerlo-Linux v1.00)".
void PrintVersion(const char *program, const std::string &product);

}  // namespace qv
