// Environment and external programs.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace olvex {

std::string GetEnv(const char* name);  // empty when unset

// Runs a program found along PATH with posix_spawnp and an argument vector (no shell).
// Returns 0 when it ran (its exit code in exitCode; 128 + signal for a killed program),
// else a non-zero failure number (the errno of the start).
int RunProgram(const std::string& program, const std::vector<std::string>& args, int& exitCode);

// The command interpreter for batch files: COMSPEC when set, else /bin/sh.
std::string CommandInterpreter();

// Quotes a value for /bin/sh (single quotes).
std::string ShellQuote(const std::string& value);

// Ignores (true) or restores (false) SIGINT and SIGQUIT.
void IgnoreInterrupts(bool ignore);

}  // namespace olvex
