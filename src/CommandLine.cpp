#include "CommandLine.h"

#include "comm/ComPortMap.h"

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
} // namespace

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
    const QCommandLineOption lineEnd(
        u"line-end"_s, u"Add END after every text-mode send for this run: none, cr, lf or crlf."_s,
        u"END"_s);
    QList<QCommandLineOption> comOptions;
    for (int port = 1; port <= kComPortCount; ++port)
        comOptions.append(QCommandLineOption(
            u"com%1"_s.arg(port),
            u"COM%1 stands for ADDR: a device path, rfc2217://HOST:PORT or tcp://HOST:PORT."_s.arg(
                port),
            u"ADDR"_s));
    parser.addOption(help);
    parser.addOption(version);
    parser.addOption(record);
    parser.addOption(lineEnd);
    parser.addOptions(comOptions);
    for (const auto &[name, takesValue] : qtOptions()) {
        QCommandLineOption option(name, QString(), takesValue ? u"value"_s : QString());
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }

    const auto fail = [&](const QString &why) {
        print(stderr, u"%1: %2 (%1 --help lists the options)\n"_s.arg(program, why));
        line.exitCode = 2;
        return line;
    };
    if (!parser.parse(arguments))
        return fail(parser.errorText());
    if (!parser.positionalArguments().isEmpty())
        return fail(u"unexpected argument '%1'"_s.arg(parser.positionalArguments().constFirst()));
    if (parser.isSet(help)) {
        QString text = parser.helpText();
        text.replace(u"<executable_name>"_s, program);
        print(stdout, text);
        line.exitCode = 0;
        return line;
    }
    if (parser.isSet(version)) {
        print(stdout, u"%1 1.0\n"_s.arg(program));
        line.exitCode = 0;
        return line;
    }
    for (const QCommandLineOption &option : comOptions)
        line.comAddresses.append(parser.value(option));
    if (parser.isSet(record)) {
        line.recordPath = parser.value(record);
        if (line.recordPath.isEmpty())
            return fail(u"--record needs a file name"_s);
    }
    if (parser.isSet(lineEnd)) {
        line.lineEnd = lineEndFromName(parser.value(lineEnd));
        if (!line.lineEnd)
            return fail(u"--line-end takes one of %1, not '%2'"_s.arg(lineEndNames().join(u", "_s),
                                                                      parser.value(lineEnd)));
    }
    return line;
}
