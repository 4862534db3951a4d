#pragma once

// The program without a window: one script on the line, its print on
// stdout, its error on stderr, its exit code the program's.

struct CommandLine;
struct CaptureFileOpen;

// Runs line.scriptPath with a core application made already; returns the
// exit code: the script's, 1 on an error, 124 when --timeout passed, 128 +
// the signal after SIGINT or SIGTERM. The port is closed and the capture
// written out before it returns.
int runScriptWithoutWindow(const CommandLine &line, const CaptureFileOpen &record);
