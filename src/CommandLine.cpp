#include "CommandLine.h"

#include "comm/ComPortMap.h"
#include "comm/PortKind.h"
#include "version/KelvoraVersion.h"
#include "window/QtTranslations.h"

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
// What an option's value is, in words, for "--record needs a file name".
QString valueWords(const QString &valueName) {
    if (valueName == u"FILE"_s)
        return u"a file name"_s;
    if (valueName == u"ADDR"_s)
        return u"an address"_s;
    return u"a value"_s;
}
// The bytes as a C string would show them, those above 0x7F as \xFF.
QString escaped(QByteArrayView bytes) {
    QString text;
    for (const char c : bytes) {
        if (uchar(c) < 0x20 || uchar(c) >= 0x7F)
            text +=
                u"\\x"_s + QString::number(uint(uchar(c)), 16).toUpper().rightJustified(2, u'0');
        else
            text += QLatin1Char(c);
    }
    return text;
}

// The options of ours, declared on a parser.
struct Options {
    QCommandLineOption help{{u"h"_s, u"help"_s}, u"Show this help and exit."_s};
    QCommandLineOption version{{u"v"_s, u"version"_s}, u"Show the version and exit."_s};
    QCommandLineOption record{
        u"record"_s,
        u"Record from start-up to FILE: raw received bytes, or a text log when FILE ends in "
        ".log or .txt."_s,
        u"FILE"_s};
    QCommandLineOption encoding{
        u"encoding"_s,
        u"Decode received text and encode sent text as NAME, UTF-8 or GB18030, for this run."_s,
        u"NAME"_s};
    QCommandLineOption lineEnd{
        u"line-end"_s, u"Add END after every text-mode send for this run: none, cr, lf or crlf."_s,
        u"END"_s};
    QCommandLineOption language{
        u"language"_s, u"Show the window's texts in LANG, zh_CN or en, for this run."_s, u"LANG"_s};
    QCommandLineOption script{u"script"_s,
                              u"Run the Lua script FILE: in the window after its start-up, or "
                              "with --no-window without one."_s,
                              u"FILE"_s};
    QCommandLineOption noWindow{
        u"no-window"_s,
        u"Run --script without a window or display: print on stdout, errors on stderr, the "
        "script's exit code as the program's."_s};
    QCommandLineOption timeout{u"timeout"_s,
                               u"Stop the script after S seconds and exit with 124."_s, u"S"_s};
    QCommandLineOption scriptWrite{u"script-write"_s,
                                   u"Let the script's io.open write files in its own folder."_s};
    QCommandLineOption plot{u"plot"_s, u"Open the plot window at start-up."_s};
    QList<QCommandLineOption> com;

    explicit Options(QCommandLineParser &parser) {
        for (int port = 1; port <= kComPortCount; ++port)
            com.append(QCommandLineOption(
                u"com%1"_s.arg(port), u"COM%1 stands for ADDR: %2."_s.arg(port).arg(addressForms()),
                u"ADDR"_s));
        parser.addOptions(ours());
        for (const auto &[name, takesValue] : qtOptions()) {
            QCommandLineOption option(name, QString(), takesValue ? u"value"_s : QString());
            option.setFlags(QCommandLineOption::HiddenFromHelp);
            parser.addOption(option);
        }
    }
    QList<QCommandLineOption> ours() const {
        return QList<QCommandLineOption>{help,   version,  record,  encoding,    lineEnd, language,
                                         script, noWindow, timeout, scriptWrite, plot} +
               com;
    }
};

// Why the options of ours cannot be used as given, or nothing. For every
// option, not one by one: an option given twice would have the last one win
// unseen, and an empty value would count as not given.
std::optional<QString> misgiven(const QCommandLineParser &parser, const Options &options) {
    const QStringList givenNames = parser.optionNames();
    for (const QCommandLineOption &option : options.ours()) {
        const QString name = option.names().constLast();
        qsizetype times = 0;
        for (const QString &alias : option.names())
            times += givenNames.count(alias);
        if (times > 1)
            return u"--%1 given more than once"_s.arg(name);
        if (!option.valueName().isEmpty() && times == 1 && parser.value(option).isEmpty())
            return u"--%1 needs %2"_s.arg(name, valueWords(option.valueName()));
    }
    if (!parser.positionalArguments().isEmpty())
        return u"unexpected argument '%1'"_s.arg(parser.positionalArguments().constFirst());
    return std::nullopt;
}

// The script's options into line, or why they cannot be taken.
std::optional<QString> readScript(const QCommandLineParser &parser, const Options &options,
                                  CommandLine &line) {
    line.scriptPath = parser.value(options.script);
    line.noWindow = parser.isSet(options.noWindow);
    line.scriptWrite = parser.isSet(options.scriptWrite);
    for (const QCommandLineOption &needsScript :
         {options.noWindow, options.timeout, options.scriptWrite})
        if (parser.isSet(needsScript) && line.scriptPath.isEmpty())
            return u"--%1 needs --script"_s.arg(needsScript.names().constFirst());
    // In the window a script is stopped from its menu, not by a clock.
    if (parser.isSet(options.timeout) && !line.noWindow)
        return u"--timeout needs --no-window"_s;
    if (parser.isSet(options.timeout)) {
        bool ok = false;
        const double seconds = parser.value(options.timeout).toDouble(&ok);
        if (!ok || !(seconds > 0) || seconds > 1e9)
            return u"--timeout takes a number of seconds above 0, not '%1'"_s.arg(
                parser.value(options.timeout));
        line.timeoutSeconds = seconds;
    }
    return std::nullopt;
}

// The values into line, or why one cannot be taken.
std::optional<QString> readValues(const QCommandLineParser &parser, const Options &options,
                                  CommandLine &line) {
    for (const QCommandLineOption &option : options.com)
        line.comAddresses.append(parser.value(option));
    line.recordPath = parser.value(options.record);
    line.plot = parser.isSet(options.plot);
    if (parser.isSet(options.encoding)) {
        const QString name = parser.value(options.encoding);
        line.encoding = textEncodingFromName(name);
        if (!line.encoding)
            return u"--encoding takes UTF-8 or GB18030, not '%1'"_s.arg(name);
        if (!textEncodingAvailable(*line.encoding))
            return u"--encoding %1 is not available here"_s.arg(name);
    }
    if (parser.isSet(options.lineEnd)) {
        const QString name = parser.value(options.lineEnd);
        line.lineEnd = lineEndFromName(name);
        if (!line.lineEnd)
            return u"--line-end takes one of %1, not '%2'"_s.arg(lineEndNames().join(u", "_s),
                                                                 name);
    }
    if (parser.isSet(options.language)) {
        const QString name = parser.value(options.language);
        line.language = uiLanguageFromName(name);
        if (!line.language)
            return u"--language takes zh_CN or en, not '%1'"_s.arg(name);
    }
    return readScript(parser, options, line);
}
} // namespace

CommandLine parseCommandLine(int argc, char **argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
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
    const Options options(parser);

    const auto fail = [&](const QString &why) {
        print(stderr, u"%1: %2 (%1 --help lists the options)\n"_s.arg(program, why));
        line.exitCode = 2;
        return line;
    };
    if (!parser.parse(arguments))
        return fail(parser.errorText());
    if (const std::optional<QString> why = misgiven(parser, options))
        return fail(*why);
    if (parser.isSet(options.help)) {
        QString text = parser.helpText();
        text.replace(u"<executable_name>"_s, program);
        print(stdout, text);
        line.exitCode = 0;
        return line;
    }
    if (parser.isSet(options.version)) {
        print(stdout, u"Kelvora " KELVORA_VERSION "\n"_s);
        line.exitCode = 0;
        return line;
    }
    if (const std::optional<QString> why = readValues(parser, options, line))
        return fail(*why);
    return line;
}
