#pragma once

// A Lua script run to its end on the calling thread (the script's own), with
// a Lua state of its own: the `kelvora` table, the sandbox around it and the
// bound on its memory. Everything it does to the line goes through the
// session to the UI thread.

#include <QString>

#include <functional>
#include <optional>

class ScriptSession;

struct ScriptFailure {
    QString file; // as given to runLuaScript when the error is in the script
    int line = 0; // 0 when no line of the script is to blame
    QString message;
};

enum class ScriptEnd {
    Ended,   // ran to its last line
    Exited,  // kelvora.exit
    Failed,  // an error, or its memory bound
    Stopped, // the session's stop
};

struct ScriptResult {
    ScriptEnd end = ScriptEnd::Ended;
    int exitCode = 0; // 0 at its end, exit's code, 1 after an error
    std::optional<ScriptFailure> failure;
};

struct ScriptOutput {
    std::function<void(const QString &line)> print; // print(...)
    std::function<void(const QString &line)> log;   // kelvora.log(s)
};

// How long a wait of the script lasts when it names no timeout.
inline constexpr int kScriptDefaultTimeoutMs = 10000;

ScriptResult runLuaScript(ScriptSession &session, const QString &file, const ScriptOutput &output);
