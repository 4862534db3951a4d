#pragma once

// The program's command line, read before anything else starts: nothing on it
// changes what the window does, it only adds to it.

#include "comm/TextEncoding.h"
#include "transmit/LineEnd.h"

#include <QString>
#include <QStringList>

#include <optional>

struct CommandLine {
    // Set when the program ends at once with this code: 0 after --help or
    // --version, 2 after an error (its line is on stderr already).
    std::optional<int> exitCode;
    // --record FILE: recording starts at start-up, the format from the suffix.
    QString recordPath;
    // --com1 ADDR .. --com4 ADDR: what COMn stands for, empty when not given.
    QStringList comAddresses;
    // --encoding NAME: the text encoding for this run (UTF-8 or GB18030).
    std::optional<TextEncoding> encoding;
    // --line-end none|cr|lf|crlf: the line end for this run, Kelvora.conf left alone.
    std::optional<LineEnd> lineEnd;
    // --script FILE --no-window: the script runs without a window, its
    // exit code the program's; --timeout S stops it after S seconds (124),
    // --script-write lets its io.open write in its own folder.
    QString scriptPath;
    bool noWindow = false;
    std::optional<double> timeoutSeconds;
    bool scriptWrite = false;
};

// arguments as in argv, the program's name first. Qt's own options
// (-platform, -style, ...) are let through for QApplication.
CommandLine parseCommandLine(const QStringList &arguments);
// The same from main's own: an argument that is not valid in the system's
// encoding is refused (exit code 2), never read as another name.
CommandLine parseCommandLine(int argc, char **argv);
