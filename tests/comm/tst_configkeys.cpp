// The keys of Kelvora.conf: the README's table of keys is the registry, row
// for row, and every key the documentation names is one of them; each key
// reads its value through the checks of its type, its default when the value
// is none of the allowed ones (said once), and writes what it reads back.

#include "StderrCapture.h"
#include "comm/ConfigFile.h"
#include "comm/ConfigKeys.h"
#include "comm/TextEncoding.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// Holds the registry of configuration keys against the documents and against a real file. rowOf()
// renders a key as the README row it should have, and the table must equal those rows; keys named
// elsewhere in the documents are looked up in the same registry. The other tests go through
// configValue() and setConfigValue() on a Kelvora.conf in a temporary folder, which init() removes
// together with the cache before each row. readText() gives an empty string for a file it cannot
// open, and the tests fail on that.
QString readText(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QString quoted(const QString &value) {
    return u'`' + value + u'`';
}

// The row the README must have for key.
QStringList rowOf(const ConfigKey &key) {
    // Each type words its cell differently: Bool and Choice list every value, Int gives its two
    // ends, as in `0` to `60000`, and Text takes the registry's own wording without backquotes.
    QString values;
    const QStringList allowed = key.allowedValues();
    switch (key.type) {
    case ConfigType::Bool:
    case ConfigType::Choice: {
        QStringList each;
        for (const QString &value : allowed)
            each.append(quoted(value));
        values = each.join(u", "_s);
        break;
    }
    case ConfigType::Int:
        // For a number, allowedValues() holds the lower bound first and then the upper.
        values = quoted(allowed.at(0)) + u" to "_s + quoted(allowed.at(1));
        break;
    case ConfigType::Text:
        values = QString::fromLatin1(key.allowed);
        break;
    }
    // No default is written as a bare none, which differs from a default whose value is the word
    // none: that one stands in backquotes.
    const QString fallback = QString::fromLatin1(key.defaultValue);
    return {quoted(u'[' + QString::fromLatin1(key.section) + u']'),
            quoted(QString::fromLatin1(key.name)), values,
            fallback.isEmpty() ? u"none"_s : quoted(fallback)};
}

bool writeFile(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}
} // namespace

class tst_ConfigKeys : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void theReadmeTableIsTheRegistry();
    void everyKeyTheDocumentsNameIsThere();
    void choicesAreTheProgramsNames();
    void aMissingFileGivesTheDefaults();
    void readsThroughTheChecks_data();
    void readsThroughTheChecks();
    void writesWhatItReadsBack();
    void textComesBackAsWritten_data();
    void textComesBackAsWritten();

private:
    QTemporaryDir m_home;
};

// Must come before the first init(), which deletes configFilePath(): the variable puts that path
// in the temporary folder.
void tst_ConfigKeys::initTestCase() {
    QVERIFY(m_home.isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.path()));
}

void tst_ConfigKeys::init() {
    QFile::remove(configFilePath());
    resetConfigCache();
}

void tst_ConfigKeys::theReadmeTableIsTheRegistry() {
    const QStringList lines = readText(QStringLiteral(SOURCE_DIR "/README.md")).split(u'\n');
    // The header is matched to the letter, so a change in its spacing or column names has to be
    // made here too.
    const qsizetype header = lines.indexOf(u"| section | key | values | default |"_s);
    QVERIFY2(header >= 0, "the README has no table of the keys");
    QList<QStringList> rows;
    // Skips the header and the rule of dashes under it; the first line that does not begin with a
    // bar ends the table.
    for (qsizetype i = header + 2; i < lines.size() && lines.at(i).startsWith(u'|'); ++i) {
        QStringList cells = lines.at(i).split(u'|');
        // Five bars split a row into six parts. A bar inside a cell would make a seventh, which is
        // why rowOf() joins the values with commas.
        QCOMPARE(cells.size(), 6); // nothing before the first bar, nothing after the last
        cells = cells.mid(1, 4);
        for (QString &cell : cells)
            cell = cell.trimmed();
        rows.append(cells);
    }
    QList<QStringList> expected;
    for (const ConfigKey *key : allConfigKeys())
        expected.append(rowOf(*key));
    // The order counts as well: a row moved in the README fails just as a missing or extra one
    // does.
    QCOMPARE(rows, expected);
}

void tst_ConfigKeys::everyKeyTheDocumentsNameIsThere() {
    QStringList known;
    for (const ConfigKey *key : allConfigKeys())
        known.append(u"[%1] %2"_s.arg(QLatin1String(key->section), QLatin1String(key->name)));
    QStringList files{QStringLiteral(SOURCE_DIR "/README.md")};
    const QDir docs(QStringLiteral(SOURCE_DIR "/docs"));
    // Takes the files directly in docs, not those in folders below it.
    for (const QString &name : docs.entryList({u"*.md"_s}, QDir::Files))
        files.append(docs.filePath(name));
    // No closing backquote is asked for, so an example with a value counts too: from `[view]
    // follow=true` the match takes "[view] follow", as \w stops at the equals sign.
    const QRegularExpression named(u"`(\\[\\w+\\] \\w+)"_s);
    int seen = 0;
    for (const QString &path : std::as_const(files)) {
        const QString text = readText(path);
        QVERIFY2(!text.isEmpty(), qPrintable(path));
        for (const QRegularExpressionMatch &match : named.globalMatch(text)) {
            ++seen;
            QVERIFY2(known.contains(match.captured(1)),
                     qPrintable(u"%1 names %2"_s.arg(path, match.captured(1))));
        }
    }
    // Without this the test would pass if the pattern stopped matching anything.
    QVERIFY(seen > 0);
}

void tst_ConfigKeys::choicesAreTheProgramsNames() {
    // The registry spells the encodings as text of its own; this ties them, in order, to the names
    // the program uses.
    QCOMPARE(ConfigKeys::textEncoding.allowedValues(),
             (QStringList{textEncodingName(TextEncoding::Utf8),
                          textEncodingName(TextEncoding::Gb18030)}));
    for (const ConfigKey *key : allConfigKeys()) {
        // The default is one of the values, and every key is there once.
        if (key->type == ConfigType::Bool || key->type == ConfigType::Choice)
            QVERIFY2(key->allowedValues().contains(QLatin1String(key->defaultValue)),
                     qPrintable(key->path()));
        int same = 0;
        // The key meets itself in the inner loop, so a path that is there once gives 1 and a
        // duplicate gives 2.
        for (const ConfigKey *other : allConfigKeys())
            same += other->path() == key->path();
        QCOMPARE(same, 1);
    }
    QCOMPARE(comPortKey(3)->path(), u"ports/COM3"_s);
    // A number without a key gives null, so the result has to be tested before it is dereferenced.
    QCOMPARE(comPortKey(0), nullptr);
    QCOMPARE(comPortKey(5), nullptr);
}

// init() has just removed the file. Its absence is no error: each key gives its default, and
// nothing is written to stderr.
void tst_ConfigKeys::aMissingFileGivesTheDefaults() {
    StderrCapture errors;
    QCOMPARE(configValue(ConfigKeys::viewFollow), false);
    QCOMPARE(configValue(ConfigKeys::linesDtr), true);
    QCOMPARE(configValue(ConfigKeys::textEncoding), u"UTF-8"_s);
    QCOMPARE(configValue(ConfigKeys::sendLineEnd), u"none"_s);
    QCOMPARE(configValue(ConfigKeys::sendLineDelay), 10);
    QCOMPARE(configValue(ConfigKeys::portCom1), QString());
    QCOMPARE(errors.programLines(), QStringList());
}

void tst_ConfigKeys::readsThroughTheChecks_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("read"); // what the key gives, as text
    QTest::addColumn<QString>("said"); // after "kelvora: PATH: ", or empty
    // Case does not matter in the file, but the value comes back in the registry's spelling, so
    // code that compares it needs one form only.
    QTest::newRow("encoding=gb18030")
        << "[text]\nencoding=gb18030\n"_ba << u"GB18030"_s << QString();
    QTest::newRow("encoding=Big5") << "[text]\nencoding=Big5\n"_ba << u"UTF-8"_s
                                   << u"[text] encoding=Big5 is neither UTF-8 nor GB18030; UTF-8 "
                                      u"is used"_s;
    QTest::newRow("lineEnd=CRLF") << "[send]\nlineEnd=CRLF\n"_ba << u"crlf"_s << QString();
    QTest::newRow("lineEnd=crlf2")
        << "[send]\nlineEnd=crlf2\n"_ba << u"none"_s
        << u"[send] lineEnd=crlf2 is not one of none|cr|lf|crlf; none is used"_s;
    // 1 is read as true without a complaint, although the message for a bad value speaks of true
    // and false alone.
    QTest::newRow("follow=1") << "[view]\nfollow=1\n"_ba << u"true"_s << QString();
    QTest::newRow("dtr=maybe") << "[lines]\ndtr=maybe\n"_ba << u"true"_s
                               << u"[lines] dtr=maybe is neither true nor false; true is used"_s;
    QTest::newRow("lineDelay=250") << "[send]\nlineDelay=250\n"_ba << u"250"_s << QString();
    QTest::newRow("lineDelay=1e3")
        << "[send]\nlineDelay=1e3\n"_ba << u"10"_s
        << u"[send] lineDelay=1e3 is not a whole number from 0 to 60000; 10 is used"_s;
    QTest::newRow("COM2= /dev/ttyUSB1 ")
        << "[ports]\nCOM2= /dev/ttyUSB1 \n"_ba << u"/dev/ttyUSB1"_s << QString();
}

void tst_ConfigKeys::readsThroughTheChecks() {
    QFETCH(QByteArray, file);
    QFETCH(QString, read);
    QFETCH(QString, said);
    QVERIFY(writeFile(configFilePath(), file));
    StderrCapture errors;
    QString got;
    // Reads twice, so that a complaint repeated on the second read would show as an extra line.
    for (int i = 0; i < 2; ++i) {
        // The key is picked by a word found in the file's text, and its bool, number or string is
        // turned into text for one comparison. A row with none of these words is read as COM2, so
        // a row for another key needs a branch here.
        if (file.contains("encoding"))
            got = configValue(ConfigKeys::textEncoding);
        else if (file.contains("lineEnd"))
            got = configValue(ConfigKeys::sendLineEnd);
        else if (file.contains("follow"))
            got = configValue(ConfigKeys::viewFollow) ? u"true"_s : u"false"_s;
        else if (file.contains("dtr"))
            got = configValue(ConfigKeys::linesDtr) ? u"true"_s : u"false"_s;
        else if (file.contains("lineDelay"))
            got = QString::number(configValue(ConfigKeys::sendLineDelay));
        else
            got = configValue(*comPortKey(2));
    }
    QCOMPARE(got, read);
    QCOMPARE(errors.programLines(),
             said.isEmpty() ? QStringList()
                            : QStringList{u"kelvora: %1: %2"_s.arg(configFilePath(), said)});
}

void tst_ConfigKeys::writesWhatItReadsBack() {
    QVERIFY(setConfigValue(ConfigKeys::viewShowSent, true));
    QVERIFY(setConfigValue(ConfigKeys::sendLineDelay, 60000));
    QVERIFY(setConfigValue(ConfigKeys::sendLineEnd, u"crlf"_s));
    QVERIFY(setConfigValue(ConfigKeys::portReconnect, false));
    QCOMPARE(configValue(ConfigKeys::viewShowSent), true);
    QCOMPARE(configValue(ConfigKeys::sendLineDelay), 60000);
    QCOMPARE(configValue(ConfigKeys::sendLineEnd), u"crlf"_s);
    QCOMPARE(configValue(ConfigKeys::portReconnect), false);
    // Sections stand in the order they were first written, with a blank line between them, and the
    // second [send] key joins the first. Note that [port], with reconnect, is not the [ports] of
    // the device paths.
    QCOMPARE(readText(configFilePath()),
             u"[view]\nshowSent=true\n\n[send]\nlineDelay=60000\nlineEnd=crlf\n\n[port]\n"
             u"reconnect=false\n"_s);
}

void tst_ConfigKeys::textComesBackAsWritten_data() {
    QTest::addColumn<QString>("text");
    // Blanks at the ends are trimmed from a plain value in the file, yet these have to survive.
    QTest::newRow(" AT ") << u" AT "_s;
    // A line break in the text must not become one in the file, where the rest would be taken for
    // a line of its own.
    QTest::newRow("a\\r\\nb") << u"a\r\nb"_s;
    // QSettings gives a leading @ a meaning of its own in INI files: @Invalid() is an empty
    // variant and @@ an escaped @. Here both have to come back as the plain text they are.
    QTest::newRow("@Invalid()") << u"@Invalid()"_s;
    QTest::newRow("@@x") << u"@@x"_s;
    QTest::newRow("say \"hi\" C:\\") << u"say \"hi\" C:\\"_s;
    // QSettings would read unquoted commas as a list; this has to stay one string.
    QTest::newRow("1,2,3") << u"1,2,3"_s;
}

void tst_ConfigKeys::textComesBackAsWritten() {
    QFETCH(QString, text);
    QVERIFY(setConfigValue(ConfigKeys::lastSendText, text));
    // Shows that the text before it ended where it should: a stray quote or line break would spoil
    // this key.
    QVERIFY(setConfigValue(ConfigKeys::viewFollow, true)); // a line after it
    // Makes the next read come from the file; otherwise the cache could answer and hide a fault in
    // the writing.
    resetConfigCache();
    QCOMPARE(configValue(ConfigKeys::lastSendText), text);
    QCOMPARE(configValue(ConfigKeys::viewFollow), true);
}

QTEST_GUILESS_MAIN(tst_ConfigKeys)
#include "tst_configkeys.moc"
