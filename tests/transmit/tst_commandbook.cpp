// The quick-send list and reply rules as data: the bytes an entry sends, the
// JSON form read back as written, and every malformed file refused whole.

#include "transmit/CommandBook.h"

#include <QTest>

using namespace Qt::StringLiterals;

// Follows entries from their fields to the bytes sent, and whole books to JSON and back. The
// entryBytes rows feed contentBytes, with enums carried as int and cast back in the slot. The
// refusal rows feed parseCommandBook and compare both the error kind and the field it names. That
// kind travels as its own type, so it is declared to the meta-type system before the class uses it
// in a column.
Q_DECLARE_METATYPE(CommandBookError::Kind)

class tst_CommandBook : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void entryBytes_data();
    void entryBytes();
    void roundTrip();
    void refused_data();
    void refused();
    void missingFieldsTakeDefaults();
};

void tst_CommandBook::entryBytes_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("content");
    QTest::addColumn<int>("lineEnd");
    QTest::addColumn<int>("checksum");
    QTest::addColumn<bool>("gb18030");
    QTest::addColumn<QByteArray>("bytes"); // hex; "-" when refused

    // The order of values streamed here must match the order of the columns above, since QTest
    // checks each against its column's type.
    const auto row = [](const char *name, ContentMode mode, const QString &content, LineEnd end,
                        ChecksumKind sum, bool gb, const char *hex) {
        QTest::newRow(name) << int(mode) << content << int(end) << int(sum) << gb
                            << QByteArray(hex);
    };
    // The CrLf is given on purpose: hex content ignores the line end, so the six bytes are
    // followed by the checksum alone, low byte first.
    row("01 03 00 00 00 0A, modbus", ContentMode::Hex, u"01 03 00 00 00 0A"_s, LineEnd::CrLf,
        ChecksumKind::Crc16Modbus, false, "01030000000ac5cd");
    // Spaces between byte pairs are optional, and CRC-32 goes out high byte first.
    row("0103 crc32", ContentMode::Hex, u"0103"_s, LineEnd::None, ChecksumKind::Crc32, false,
        "0103"
        "c1cb7204");
    // One bad pair refuses the whole content; the valid 12 and 34 around it are not sent.
    row("12 zz 34 refused", ContentMode::Hex, u"12 zz 34"_s, LineEnd::None, ChecksumKind::None,
        false, "-");
    // An odd number of digits is refused even though a checksum could be added.
    row("123 refused", ContentMode::Hex, u"123"_s, LineEnd::None, ChecksumKind::Sum8, false, "-");
    row("0x12 refused", ContentMode::Hex, u"0x12"_s, LineEnd::None, ChecksumKind::None, false, "-");
    // Blank hex is accepted and yields no bytes, which is different from the "-" of a refusal.
    row("empty hex", ContentMode::Hex, u" "_s, LineEnd::None, ChecksumKind::None, false, "");
    // The reverse of the first row: text takes the line end and ignores the checksum, so no CRC-32
    // follows 0d 0a.
    row("AT crlf", ContentMode::Text, u"AT"_s, LineEnd::CrLf, ChecksumKind::Crc32, false,
        "41540d0a");
    // The same character would be e4 b8 ad in UTF-8, so this row shows that the encoding argument
    // is used.
    row("中 gb18030 lf", ContentMode::Text, u"中"_s, LineEnd::Lf, ChecksumKind::None, true,
        "d6d00a");
}

void tst_CommandBook::entryBytes() {
    QFETCH(int, mode);
    QFETCH(QString, content);
    QFETCH(int, lineEnd);
    QFETCH(int, checksum);
    QFETCH(bool, gb18030);
    QFETCH(QByteArray, bytes);
    // Fails instead of skipping, so a build that lacks the encoding cannot pass unnoticed.
    if (gb18030 && !textEncodingAvailable(TextEncoding::Gb18030))
        QFAIL("GB18030 is not available in this build");
    const auto got =
        contentBytes(ContentMode(mode), content, LineEnd(lineEnd), ChecksumKind(checksum),
                     gb18030 ? TextEncoding::Gb18030 : TextEncoding::Utf8);
    if (bytes == "-")
        QVERIFY(!got);
    else
        QCOMPARE(got.value_or("(refused)").toHex(), bytes);
}

void tst_CommandBook::roundTrip() {
    CommandBook book;
    // The two entries differ in every field, so a field that is dropped or fixed at one value
    // breaks the final comparison. The second delay, 3600000, is the largest accepted.
    book.commands = {
        {u"读寄存器"_s, u"01 03 00 00 00 0A"_s, ContentMode::Hex, LineEnd::None,
         ChecksumKind::Crc16Modbus, 250, true},
        {u"reset"_s, u"AT+RST"_s, ContentMode::Text, LineEnd::CrLf, ChecksumKind::None, 3'600'000,
         false},
    };
    book.replies = {{u"PING"_s, ContentMode::Text, u"PONG"_s, ContentMode::Text, LineEnd::Lf,
                     ChecksumKind::None, 0, true},
                    {u"AA 55"_s, ContentMode::Hex, u"55 AA"_s, ContentMode::Hex, LineEnd::None,
                     ChecksumKind::Xor8, 10, false}};
    CommandBookError error;
    const auto back = parseCommandBook(commandBookJson(book), &error);
    // Must come before the dereference below, as a refused book leaves back empty.
    QVERIFY(back);
    QCOMPARE(*back, book);
}

void tst_CommandBook::refused_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<CommandBookError::Kind>("kind");
    QTest::addColumn<QString>("field");
    using K = CommandBookError::Kind;
    // Cut off in mid-object, so parsing the JSON itself fails; the next row is valid JSON with the
    // wrong root.
    QTest::newRow("not json") << QByteArray("{\"version\": 1,") << K::NotJson << QString();
    QTest::newRow("an array") << QByteArray("[]") << K::NotAnObject << QString();
    QTest::newRow("version 2") << QByteArray(R"({"version": 2})") << K::WrongVersion << QString();
    // A missing version counts as a wrong one, even when the rest could be read.
    QTest::newRow("no version") << QByteArray(R"({"commands": []})") << K::WrongVersion
                                << QString();
    QTest::newRow("commands an object")
        << QByteArray(R"({"version": 1, "commands": {}})") << K::NotAList << QString();
    QTest::newRow("entry a string")
        << QByteArray(R"({"version": 1, "commands": ["x"]})") << K::NotAnEntry << QString();
    // The entry has a name, yet the error points at content, the field it cannot do without.
    QTest::newRow("content missing") << QByteArray(R"({"version": 1, "commands": [{"name": "a"}]})")
                                     << K::BadField << u"content"_s;
    QTest::newRow("mode binary")
        << QByteArray(R"({"version": 1, "commands": [{"content": "", "mode": "binary"}]})")
        << K::BadField << u"mode"_s;
    QTest::newRow("checksum crc64")
        << QByteArray(R"({"version": 1, "commands": [{"content": "", "checksum": "crc64"}]})")
        << K::BadField << u"checksum"_s;
    // Together with the next two rows this fixes delayMs as a whole number from 0 to 3600000; 1.5
    // is refused, not rounded.
    QTest::newRow("delayMs -1")
        << QByteArray(R"({"version": 1, "commands": [{"content": "", "delayMs": -1}]})")
        << K::BadField << u"delayMs"_s;
    QTest::newRow("delayMs 3600001")
        << QByteArray(R"({"version": 1, "commands": [{"content": "", "delayMs": 3600001}]})")
        << K::BadField << u"delayMs"_s;
    QTest::newRow("delayMs 1.5")
        << QByteArray(R"({"version": 1, "commands": [{"content": "", "delayMs": 1.5}]})")
        << K::BadField << u"delayMs"_s;
    // A string is not converted to a bool.
    QTest::newRow("checked \"yes\"")
        << QByteArray(R"({"version": 1, "commands": [{"content": "", "checked": "yes"}]})")
        << K::BadField << u"checked"_s;
    // Reply rules get the same strict check of names as commands do.
    QTest::newRow("reply lineEnd crcr")
        << QByteArray(
               R"({"version": 1, "replies": [{"match": "a", "reply": "b", "lineEnd": "crcr"}]})")
        << K::BadField << u"lineEnd"_s;
}

void tst_CommandBook::refused() {
    QFETCH(QByteArray, json);
    QFETCH(CommandBookError::Kind, kind);
    QFETCH(QString, field);
    CommandBookError error;
    QVERIFY(!parseCommandBook(json, &error));
    QCOMPARE(error.kind, kind);
    QCOMPARE(error.field, field);
}

void tst_CommandBook::missingFieldsTakeDefaults() {
    // Passing nullptr for the error is allowed when the caller does not need the reason.
    const auto book = parseCommandBook(
        R"({"version": 1, "commands": [{"content": "01"}], "replies": [{"match": "a", "reply": "b"}]})",
        nullptr);
    QVERIFY(book);
    // The expected entry is built from the struct's own member defaults, so those and the parser's
    // must agree. An absent name becomes an empty string.
    QCOMPARE(book->commands.value(0), (CommandEntry{{}, u"01"_s}));
    // The match mode defaults to hex, and parsing does not check the text against it: "a" is a
    // lone digit, yet the rule is accepted.
    QCOMPARE(book->replies.value(0), (ReplyRule{u"a"_s, ContentMode::Hex, u"b"_s}));
}

QTEST_APPLESS_MAIN(tst_CommandBook)
#include "tst_commandbook.moc"
