// Environment and external programs.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace olvex {

std::string GetEnv(const char* name);  // empty when unset

// Runs a program found along PATH with posix_spawnp and an argument vector (no shell).
// Returns 0 when it ran (its exit code in exitCode; 128 + signal for a killed program),
// else a non-zero failure number (the errno of the start).
int RunProgram(const std::string& program, const std::vector<std::string>& args, int& exitCode);
// The same, collecting what the program writes to its standard output (at most maxBytes;
// the rest is read and dropped).
int RunProgramOutput(const std::string& program, const std::vector<std::string>& args,
                     std::string& output, int& exitCode, size_t maxBytes = size_t{1} << 20);

// The full path of a program as PATH finds it (the first executable regular file of that
// name in the PATH directories, an empty entry standing for the current directory), or empty
// when there is none. A name holding '/' is not looked up: it is returned when executable.
std::string FindOnPath(const std::string& program);

// The command interpreter for batch files: COMSPEC when set, else /bin/sh.
std::string CommandInterpreter();

// Quotes a value for /bin/sh (single quotes).
std::string ShellQuote(const std::string& value);

// True when the interpreter is a POSIX shell (/bin/sh, bash, dash, ksh, zsh ... by its base
// name): batch lines end in LF and values are quoted for it. Otherwise it is taken for a DOS
// command interpreter (CR LF, double quotes).
bool IsPosixShell(const std::string& interpreter);

// A value from outside, made safe for one word of a batch line: as it is when it is empty or
// holds only letters, digits and a few harmless characters, else quoted (single quotes for a POSIX
// shell, double quotes for a DOS interpreter). Empty optional when the value cannot be
// quoted for a DOS interpreter (it holds '"', '%', '!' or a control character, which keep
// their meaning inside double quotes there).
std::optional<std::string> QuoteForInterpreter(const std::string& value, bool posixShell);

// Ignores (true) or restores (false) SIGINT and SIGQUIT: for a program that hands the
// terminal to a child for a while (the setup program's shell).
void IgnoreInterrupts(bool ignore);

// Stop signals. CatchStopSignals(true) makes SIGINT, SIGTERM and SIGHUP set a flag instead
// of ending the process, so that the run can stop between whole units of work; SIGQUIT
// (Ctrl-\) is ignored, and so is SIGXFSZ, so that a write past the file-size limit fails
// with EFBIG like any other write error. CatchStopSignals(false) restores what was there
// before. Programs started by RunProgram get the default actions back.
void CatchStopSignals(bool on);
// The first stop signal received since CatchStopSignals(true), 0 when none.
int StopSignal();

// This machine's name as lock files and temporary names carry it (characters other than
// letters, digits, '.', '-' and '_' become '_').
std::string HostName();
// Process id of this process.
int ProcessId();
// True when process pid exists and may have been running at the Unix time startedBy: a
// process of that number that started later (a number used again, after a reboot for one)
// is not the one that was meant.
bool ProcessRunning(int pid, int64_t startedBy);

}  // namespace olvex
