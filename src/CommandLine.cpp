/*
 * Turns the program's arguments into a CommandLine, or into an exit code whose message is already
 * printed. The argc/argv overload decodes and checks the arguments, then hands them as a list to
 * the other overload. That one declares the options, parses, and checks in a fixed order: syntax,
 * repeats and empty values, stray arguments, help and version, then the values and how the options
 * combine. The first error found ends the run with code 2, so later mistakes on the same line are
 * not reported. Callers must look at exitCode before they use the other fields.
 */
#include "CommandLine.h"

#include "comm/ComPortMap.h"
#include "comm/PortKind.h"
#include "version/KelvoraVersion.h"

#include <QCommandLineParser>
#include <QFileInfo>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {
void print(std::FILE *to, const QString &text) {
    std::fputs(text.toLocal8Bit().constData(), to);
    std::fflush(to);
}

// The options QApplication takes for itself; true for those with a value.
const QList<std::pair<QString, bool>> &qtOptions() {
    // The flag decides whether the parser takes the next argument as the option's value. With
    // false for platform, "-platform offscreen" would leave offscreen behind as a stray argument,
    // and the run would be refused.
    static const QList<std::pair<QString, bool>> options{
        {u"platform"_s, true},        {u"platformpluginpath"_s, true},
        {u"platformtheme"_s, true},   {u"plugin"_s, true},
        {u"qwindowgeometry"_s, true}, {u"geometry"_s, true},
        {u"qwindowicon"_s, true},     {u"icon"_s, true},
        {u"qwindowtitle"_s, true},    {u"title"_s, true},
        {u"display"_s, true},         {u"name"_s, true},
        {u"session"_s, true},         {u"style"_s, true},
        {u"stylesheet"_s, true},      {u"reverse"_s, false},
        {u"widgetcount"_s, false},    {u"nograb"_s, false},
        {u"dograb"_s, false},         {u"sync"_s, false},
    };
    return options;
}
// What an option's value is, in words, for "--record needs a file name".
QString valueWords(const QString &valueName) {
    if (valueName == u"FILE"_s)
        return u"a file name"_s;
    if (valueName == u"ADDR"_s)
        return u"an address"_s;
    // The placeholders NAME, END and S end up here, so an empty --timeout is reported as
    // "--timeout needs a value".
    return u"a value"_s;
}
// The bytes as a C string would show them, those above 0x7F as \xFF.
QString escaped(QByteArrayView bytes) {
    QString text;
    for (const char c : bytes) {
        // The casts to uchar matter where char is signed: byte 0xE9 would otherwise be widened to
        // FFFFFFE9. As it is, 0xE9 becomes \xE9 and a line feed \x0A, padded to two digits. A
        // backslash is copied unchanged.
        if (uchar(c) < 0x20 || uchar(c) >= 0x7F)
            text +=
                u"\\x"_s + QString::number(uint(uchar(c)), 16).toUpper().rightJustified(2, u'0');
        else
            text += QLatin1Char(c);
    }
    return text;
}
} // namespace

CommandLine parseCommandLine(int argc, char **argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        // argv[0] is decoded but not checked, since it only names the program in messages and the
        // help text.
        const QString text = QString::fromLocal8Bit(argv[i]);
        // A name that comes back as other bytes would stand for another file
        // or device than the one given.
        if (i > 0 && text.toLocal8Bit() != QByteArrayView(argv[i])) {
            CommandLine line;
            const QString program =
                argc > 0 ? QFileInfo(QString::fromLocal8Bit(argv[0])).fileName() : u"kelvora"_s;
            print(stderr, u"%1: argument %2 \"%3\" is not valid text in the system's encoding; "
                          u"refused\n"_s.arg(program)
                              .arg(i)
                              .arg(escaped(argv[i])));
            line.exitCode = 2;
            return line;
        }
        arguments.append(text);
    }
    return parseCommandLine(arguments);
}

CommandLine parseCommandLine(const QStringList &arguments) {
    CommandLine line;
    const QString program =
        arguments.isEmpty() ? u"kelvora"_s : QFileInfo(arguments.first()).fileName();

    QCommandLineParser parser;
    // -platform is one option, as QApplication reads it, not -p -l -a ...
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(u"Kelvora, a serial-port terminal."_s);
    const QCommandLineOption help({u"h"_s, u"help"_s}, u"Show this help and exit."_s);
    const QCommandLineOption version({u"v"_s, u"version"_s}, u"Show the version and exit."_s);
    const QCommandLineOption record(
        u"record"_s,
        u"Record from start-up to FILE: raw received bytes, or a text log when FILE ends in "
        ".log or .txt."_s,
        u"FILE"_s);
    const QCommandLineOption encoding(
        u"encoding"_s,
        u"Decode received text and encode sent text as NAME, UTF-8 or GB18030, for this run."_s,
        u"NAME"_s);
    const QCommandLineOption lineEnd(
        u"line-end"_s, u"Add END after every text-mode send for this run: none, cr, lf or crlf."_s,
        u"END"_s);
    const QCommandLineOption script(
        u"script"_s, u"Run the Lua script FILE (with --no-window: without a window)."_s, u"FILE"_s);
    const QCommandLineOption noWindow(
        u"no-window"_s,
        u"Run --script without a window or display: print on stdout, errors on stderr, the "
        "script's exit code as the program's."_s);
    const QCommandLineOption timeout(
        u"timeout"_s, u"Stop the script after S seconds and exit with 124."_s, u"S"_s);
    const QCommandLineOption scriptWrite(
        u"script-write"_s, u"Let the script's io.open write files in its own folder."_s);
    QList<QCommandLineOption> comOptions;
    for (int port = 1; port <= kComPortCount; ++port)
        comOptions.append(QCommandLineOption(
            u"com%1"_s.arg(port), u"COM%1 stands for ADDR: %2."_s.arg(port).arg(addressForms()),
            u"ADDR"_s));
    parser.addOption(help);
    parser.addOption(version);
    parser.addOption(record);
    parser.addOption(encoding);
    parser.addOption(lineEnd);
    parser.addOption(script);
    parser.addOption(noWindow);
    parser.addOption(timeout);
    parser.addOption(scriptWrite);
    parser.addOptions(comOptions);
    // A value name that is not empty is what makes an option take a value; an empty one makes it a
    // plain switch. Nothing below reads these options, they are declared so that parse() does not
    // reject them as unknown.
    for (const auto &[name, takesValue] : qtOptions()) {
        QCommandLineOption option(name, QString(), takesValue ? u"value"_s : QString());
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }

    // Both texts go in with one arg() call, so a %1 or %2 inside why, which may quote what the
    // user typed, is not replaced in turn.
    const auto fail = [&](const QString &why) {
        print(stderr, u"%1: %2 (%1 --help lists the options)\n"_s.arg(program, why));
        line.exitCode = 2;
        return line;
    };
    // parse() only reports failure, where process() would print and end the program itself. That
    // keeps the message and the exit code in fail().
    if (!parser.parse(arguments))
        return fail(parser.errorText());
    // For every option of ours, not one by one: an option given twice would
    // have the last one win unseen, and an empty value would count as not given.
    QList<QCommandLineOption> ours{help,   version,  record,  encoding,   lineEnd,
                                   script, noWindow, timeout, scriptWrite};
    ours += comOptions;
    const QStringList givenNames = parser.optionNames();
    for (const QCommandLineOption &option : std::as_const(ours)) {
        // The long name comes last in the list, so help is reported as --help and not as --h.
        const QString name = option.names().constLast();
        // The count runs over all names of the option: "-h --help" gives 1 + 1 = 2 and is refused
        // like "--help --help".
        qsizetype times = 0;
        for (const QString &alias : option.names())
            times += givenNames.count(alias);
        if (times > 1)
            return fail(u"--%1 given more than once"_s.arg(name));
        // An option that was not given has an empty value too, hence the test for times == 1. This
        // catches both --record= and --record "".
        if (!option.valueName().isEmpty() && times == 1 && parser.value(option).isEmpty())
            return fail(u"--%1 needs %2"_s.arg(name, valueWords(option.valueName())));
    }
    if (!parser.positionalArguments().isEmpty())
        return fail(u"unexpected argument '%1'"_s.arg(parser.positionalArguments().constFirst()));
    // Help and version come before the values are checked, so "--help --encoding nonsense" still
    // prints the help and ends with 0. Given together, help wins.
    if (parser.isSet(help)) {
        QString text = parser.helpText();
        // Qt puts this placeholder in the usage line as long as no application object exists to
        // give the name.
        text.replace(u"<executable_name>"_s, program);
        print(stdout, text);
        line.exitCode = 0;
        return line;
    }
    if (parser.isSet(version)) {
        print(stdout, u"Kelvora " KELVORA_VERSION "\n"_s);
        line.exitCode = 0;
        return line;
    }
    // One entry for each port, in port order, so COMn is at index n - 1. With only --com2 given,
    // entry 0 is empty and entry 1 holds the address.
    for (const QCommandLineOption &option : comOptions)
        line.comAddresses.append(parser.value(option));
    line.recordPath = parser.value(record);
    if (parser.isSet(encoding)) {
        line.encoding = textEncodingFromName(parser.value(encoding));
        if (!line.encoding)
            return fail(
                u"--encoding takes UTF-8 or GB18030, not '%1'"_s.arg(parser.value(encoding)));
        // A known name is not enough, the encoding must also be available. When no exit code is
        // set, line.encoding is either unset or usable in this run.
        if (!textEncodingAvailable(*line.encoding))
            return fail(u"--encoding %1 is not available here"_s.arg(parser.value(encoding)));
    }
    if (parser.isSet(lineEnd)) {
        line.lineEnd = lineEndFromName(parser.value(lineEnd));
        if (!line.lineEnd)
            return fail(u"--line-end takes one of %1, not '%2'"_s.arg(lineEndNames().join(u", "_s),
                                                                      parser.value(lineEnd)));
    }
    line.scriptPath = parser.value(script);
    line.noWindow = parser.isSet(noWindow);
    line.scriptWrite = parser.isSet(scriptWrite);
    // This loop and the check after it leave two valid outcomes: --script and --no-window both
    // given, or neither of them. --timeout and --script-write are accepted only in the first.
    for (const QCommandLineOption &needsScript : {noWindow, timeout, scriptWrite})
        if (parser.isSet(needsScript) && line.scriptPath.isEmpty())
            return fail(u"--%1 needs --script"_s.arg(needsScript.names().constFirst()));
    // The window's menu runs scripts; from the command line, only without it.
    if (!line.scriptPath.isEmpty() && !line.noWindow)
        return fail(u"--script needs --no-window"_s);
    if (parser.isSet(timeout)) {
        bool ok = false;
        const double seconds = parser.value(timeout).toDouble(&ok);
        // Written as !(seconds > 0) because NaN fails every comparison and would slip through
        // seconds <= 0. The upper bound also refuses infinity. 0.5 is accepted.
        if (!ok || !(seconds > 0) || seconds > 1e9)
            return fail(u"--timeout takes a number of seconds above 0, not '%1'"_s.arg(
                parser.value(timeout)));
        line.timeoutSeconds = seconds;
    }
    return line;
}
