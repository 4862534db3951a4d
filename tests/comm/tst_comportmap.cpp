// Which device COM1 to COM4 stand for: the devices present as a sysfs tree
// shows them (a fake one, never this machine's), their order, the sources
// that name a port before discovery (command line, KELVORA_COMn,
// Kelvora.conf), and the ports that stand for none.

#include "comm/ComPortMap.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// Checks the order of serial devices, their discovery in a made-up sysfs tree, and which source
// decides what each COM port stands for. Most tests pass the present devices to
// comPortDeviceAmong, while listsTheFourPortsNow goes the whole way from the tree to
// comPortDevices. The sources are process-wide: environment variables, the command line list and a
// file in m_config. So init resets them before each row and cleanup after it, and no row may rely
// on what an earlier one set.
class tst_ComPortMap : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void ordersDevices_data();
    void ordersDevices();
    void resolvesPorts_data();
    void resolvesPorts();
    void findsDevicesInSysfs_data();
    void findsDevicesInSysfs();
    void listsTheFourPortsNow();
    void sourcesInOrder_data();
    void sourcesInOrder();
    void configFileInTheUsersFolder();

private:
    QTemporaryDir m_config; // stands for the user's configuration folder
};

namespace {

// Empty parts are skipped, so "" gives an empty list, not a list with one empty word.
QStringList words(const char *text) {
    return QString::fromUtf8(text).split(u' ', Qt::SkipEmptyParts);
}

QByteArray variable(int port) {
    return "KELVORA_COM" + QByteArray::number(port);
}

// Goes one past either end of COM1 to COM4, because resolvesPorts sets those two variables as
// well.
void unsetAll() {
    for (int port = 0; port <= 5; ++port)
        qunsetenv(variable(port).constData());
}

// A sysfs tree as the kernel shows it: class/tty/NAME links to a folder under
// devices/; a tty with hardware has a device link there, a serial8250 port a
// type file. Entries: "NAME" (no device), "NAME:" (a device, no type file),
// "NAME:TYPE".
bool makeSysfs(const QString &root, const QStringList &entries) {
    // Paths below are relative to this root, and the first step that fails ends the build with
    // false.
    QDir top(root);
    if (!top.mkpath(u"class/tty"_s) || !top.mkpath(u"devices/platform/serial8250"_s))
        return false;
    for (const QString &entry : entries) {
        const QString name = entry.section(u':', 0, 0);
        // The colon alone decides whether there is a device: "ttyS0" has none, "ttyS0:" has one
        // with an empty type, and "ttyS0:4" has one with type 4.
        const bool hasDevice = entry.contains(u':');
        const QString type = entry.section(u':', 1);
        const QString folder =
            (hasDevice ? u"devices/platform/serial8250/tty/"_s : u"devices/virtual/tty/"_s) + name;
        if (!top.mkpath(folder))
            return false;
        if (hasDevice && !QFile::link(top.filePath(u"devices/platform/serial8250"_s),
                                      top.filePath(folder + u"/device"_s)))
            return false;
        // "NAME:" must leave no type file at all, which is a different case from a file holding 0.
        if (!type.isEmpty()) {
            QFile file(top.filePath(folder + u"/type"_s));
            if (!file.open(QIODevice::WriteOnly) || file.write(type.toUtf8() + '\n') < 0)
                return false;
        }
        // The target is relative to class/tty, where the link lies, so two steps up reach the
        // root: class/tty/ttyUSB0 leads to devices/platform/serial8250/tty/ttyUSB0.
        if (!QFile::link(u"../../"_s + folder, top.filePath(u"class/tty/"_s + name)))
            return false;
    }
    return true;
}

} // namespace

void tst_ComPortMap::init() {
    unsetAll();
    QVERIFY(m_config.isValid());
    // Keeps the configuration file of whoever runs the tests out of the results.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
    // The folder lasts as long as the test object, so a file written for one row would still be
    // there for the next.
    QFile::remove(m_config.filePath(u"Kelvora.conf"_s));
    setCommandLineComAddresses({});
}
void tst_ComPortMap::cleanup() {
    unsetAll();
    // Set by listsTheFourPortsNow; removed here so that it goes even when that test stops at a
    // failed check.
    qunsetenv("KELVORA_SYSFS");
    setCommandLineComAddresses({});
}

void tst_ComPortMap::ordersDevices_data() {
    QTest::addColumn<QStringList>("devices");
    QTest::addColumn<QStringList>("ordered");
    const auto row = [](const char *devices, const char *ordered) {
        QTest::newRow(*devices ? devices : "(none)") << words(devices) << words(ordered);
    };
    row("", "");
    row("ttyS0", "ttyS0");
    // Numbers are compared by value: 2 comes before 10, where plain text order would put ttyS10
    // first.
    row("ttyS10 ttyS2", "ttyS2 ttyS10");
    row("ttyS0 ttyACM0 ttyUSB0", "ttyUSB0 ttyACM0 ttyS0");
    // ttyUSB devices come first, then ttyACM, then the rest, and the number counts only within a
    // group.
    row("ttyACM1 ttyUSB10 ttyS1 ttyUSB9 ttyACM0", "ttyUSB9 ttyUSB10 ttyACM0 ttyACM1 ttyS1");
    row("ttyUSB1 ttyUSB0 ttyUSB11 ttyUSB2", "ttyUSB0 ttyUSB1 ttyUSB2 ttyUSB11");
    row("/dev/ttyS1 /dev/ttyACM3 /dev/ttyUSB0", "/dev/ttyUSB0 /dev/ttyACM3 /dev/ttyS1");
    // Beyond those two groups names go in order, so ttyAMA0 precedes ttyS1 and, below, rfcomm0
    // precedes ttyS0.
    row("ttyS3 ttyAMA0 ttyS1", "ttyAMA0 ttyS1 ttyS3");
    row("rfcomm0 ttyS0 ttyACM0", "ttyACM0 rfcomm0 ttyS0");
    // A name without a number sorts before the numbered ones of its group.
    row("ttyUSB ttyUSB0", "ttyUSB ttyUSB0");
    row("ttyUSB007 ttyUSB8", "ttyUSB007 ttyUSB8");
}

void tst_ComPortMap::ordersDevices() {
    QFETCH(QStringList, devices);
    QFETCH(QStringList, ordered);
    QCOMPARE(orderSerialDevices(devices), ordered);
}

void tst_ComPortMap::resolvesPorts_data() {
    QTest::addColumn<QStringList>("present");     // the serial devices present, any order
    QTest::addColumn<QStringList>("environment"); // KELVORA_COM1..4, "-" for unset
    QTest::addColumn<QStringList>("expected");    // ports 0 to 5, "-" for no device

    const auto row = [](const char *name, const char *present, const char *environment,
                        const char *expected) {
        QTest::newRow(name) << words(present) << words(environment) << words(expected);
    };
    // The expected list has six entries and is indexed by the port number itself, so its first and
    // last stand for ports 0 and 5, which have no device.
    row("none present", "", "- - - -", "- - - - - -");
    row("two present", "/dev/ttyS1 /dev/ttyUSB0", "- - - -", "- /dev/ttyUSB0 /dev/ttyS1 - - -");
    row("five present", "/dev/ttyS4 /dev/ttyS0 /dev/ttyS3 /dev/ttyS1 /dev/ttyS2", "- - - -",
        "- /dev/ttyS0 /dev/ttyS1 /dev/ttyS2 /dev/ttyS3 -");
    // An override hides the device at that position and does not push it on: ttyS1 would have been
    // COM2, and COM3 stays empty.
    row("COM2 overridden", "/dev/ttyS0 /dev/ttyS1", "- /dev/pts/7 - -",
        "- /dev/ttyS0 /dev/pts/7 - - -");
    row("all overridden, none present", "", "/a /b /c /d", "- /a /b /c /d -");
    // A named path is handed back without a look at whether it exists.
    row("COM4 overridden with a missing path", "/dev/ttyUSB0", "- - - /no/such/device",
        "- /dev/ttyUSB0 - - /no/such/device -");
    // The word EMPTY makes resolvesPorts set the variable to an empty value, which is not the same
    // as leaving it unset.
    row("empty override counts as unset", "/dev/ttyUSB0", "EMPTY - - -", "- /dev/ttyUSB0 - - - -");
}

void tst_ComPortMap::resolvesPorts() {
    QFETCH(QStringList, present);
    QFETCH(QStringList, environment);
    QFETCH(QStringList, expected);
    for (int port = 1; port <= kComPortCount; ++port) {
        // Ports count from 1 and the list from 0.
        const QString value = environment[port - 1];
        if (value == u"EMPTY"_s)
            qputenv(variable(port).constData(), QByteArray());
        else if (value != u"-"_s)
            qputenv(variable(port).constData(), value.toLocal8Bit());
    }
    // Beyond COM1..COM4 the variables are not looked at.
    qputenv(variable(0).constData(), "/dev/zero-port");
    qputenv(variable(5).constData(), "/dev/fifth-port");

    // Here expected is indexed without the minus one, because it starts at port 0.
    for (int port = 0; port <= 5; ++port) {
        const QString want = expected[port] == u"-"_s ? QString() : expected[port];
        QVERIFY2(comPortDeviceAmong(port, present) == want,
                 qPrintable(u"COM%1 gave \"%2\", not \"%3\""_s.arg(port).arg(
                     comPortDeviceAmong(port, present), want)));
    }
    QCOMPARE(comPortDeviceAmong(-1, present), QString());
}

void tst_ComPortMap::findsDevicesInSysfs_data() {
    QTest::addColumn<QStringList>("entries"); // see makeSysfs
    QTest::addColumn<QStringList>("found");   // in any order
    const auto row = [](const char *entries, const char *found) {
        QTest::newRow(entries) << words(entries) << words(found);
    };
    // A type of 0 marks a placeholder without a UART, so ttyS ports that have only a device link
    // and this type are left out.
    row("ttyS0:0 ttyS1:0 ttyS2:0 ttyS3:0", "");
    row("ttyS0:4 ttyS1:0", "/dev/ttyS0");
    row("ttyS0:0 ttyS1:16", "/dev/ttyS1");
    // A serial8250 port without a type file is not listed, though ttyUSB0 with the same kind of
    // entry is, two rows below.
    row("ttyS0:", "");
    row("ttyS0:x", "");
    row("ttyUSB0: ttyACM0: ttyS0:0", "/dev/ttyUSB0 /dev/ttyACM0");
    // None of these four has a device link, which is what keeps virtual terminals out.
    row("tty0 tty1 console ptmx ttyS0:0", "");
    row("ttyAMA0: ttySAC0:", "/dev/ttyAMA0 /dev/ttySAC0");
}

void tst_ComPortMap::findsDevicesInSysfs() {
    QFETCH(QStringList, entries);
    QFETCH(QStringList, found);
    QTemporaryDir sysfs;
    QVERIFY(makeSysfs(sysfs.path(), entries));
    QStringList devices = serialDevicesInSysfs(sysfs.path());
    // Discovery promises no order, so both sides are sorted before they are compared.
    devices.sort();
    found.sort();
    QCOMPARE(devices, found);
}

void tst_ComPortMap::listsTheFourPortsNow() {
    // A machine with a USB adapter, an ACM device, one UART and three
    // placeholders; COM3 named by KELVORA_COM3.
    QTemporaryDir sysfs;
    QVERIFY(makeSysfs(sysfs.path(),
                      words("tty0 ptmx ttyS0:0 ttyS1:4 ttyS2:0 ttyS3:0 ttyACM0: ttyUSB0:")));
    // comPortDevices takes no path, so the made-up tree reaches it through this variable.
    qputenv("KELVORA_SYSFS", QFile::encodeName(sysfs.path()));
    qputenv("KELVORA_COM3", "/dev/pts/42");
    // Discovery orders ttyUSB0, ttyACM0, ttyS1. The variable takes COM3 from ttyS1, which then
    // stands nowhere, and no fourth device is left for COM4.
    const QStringList expected{u"/dev/ttyUSB0"_s, u"/dev/ttyACM0"_s, u"/dev/pts/42"_s, QString()};
    QCOMPARE(comPortDevices(), expected);
    for (int port = 1; port <= kComPortCount; ++port)
        QCOMPARE(comPortDevice(port), expected[port - 1]);
    QCOMPARE(comPortDevice(0), QString());
    QCOMPARE(comPortDevice(5), QString());

    // The adapter pulled: the others move up, at the next look.
    QVERIFY(QFile::remove(sysfs.filePath(u"class/tty/ttyUSB0"_s)));
    // With two devices left, ttyS1 moves from the hidden third place to COM2, while COM3 keeps its
    // named device.
    QCOMPARE(comPortDevices(),
             (QStringList{u"/dev/ttyACM0"_s, u"/dev/ttyS1"_s, u"/dev/pts/42"_s, QString()}));
    QCOMPARE(comPortDevice(1), u"/dev/ttyACM0"_s);
}

void tst_ComPortMap::sourcesInOrder_data() {
    // Per source, COM1 to COM4, "-" where it names nothing.
    QTest::addColumn<QStringList>("commandLine");
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<QStringList>("configFile");
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QStringList>("expected");
    const auto row = [](const char *name, const char *commandLine, const char *environment,
                        const char *configFile, const char *present, const char *expected) {
        QTest::newRow(name) << words(commandLine) << words(environment) << words(configFile)
                            << words(present) << words(expected);
    };
    row("discovery alone", "- - - -", "- - - -", "- - - -", "/dev/ttyUSB0 /dev/ttyS0",
        "/dev/ttyUSB0 /dev/ttyS0 - -");
    // The file's COM1 hides ttyUSB0, and ttyS0 remains COM2 as the second device present.
    row("config file before discovery", "- - - -", "- - - -", "tcp://h:1 - - rfc2217://[::1]:2",
        "/dev/ttyUSB0 /dev/ttyS0", "tcp://h:1 /dev/ttyS0 - rfc2217://[::1]:2");
    row("environment before config file", "- - - -", "/e1 - rfc2217://e:3 -", "/f1 /f2 /f3 -", "",
        "/e1 /f2 rfc2217://e:3 -");
    // COM1 and COM4 are named by three sources and the command line wins; COM2 falls to the
    // environment, as the command line leaves it open.
    row("command line before environment", "rfc2217://c:1 - - /c4", "/e1 /e2 - /e4", "/f1 - - /f4",
        "/dev/ttyUSB0", "rfc2217://c:1 /e2 - /c4");
    // Discovery fills COM4 with the fourth device, not the first unused one, since each device
    // keeps its place.
    row("each port from another source", "/c1 - - -", "- /e2 - -", "- - /f3 -", "/d1 /d2 /d3 /d4",
        "/c1 /e2 /f3 /d4");
    // Choosing a source does not check the address: a malformed one is returned as it stands and
    // no later source steps in.
    row("refused addresses are still what the port stands for", "ftp://x:1 - - -", "- relative - -",
        "- - tcp://no-port -", "", "ftp://x:1 relative tcp://no-port -");
}

void tst_ComPortMap::sourcesInOrder() {
    QFETCH(QStringList, commandLine);
    QFETCH(QStringList, environment);
    QFETCH(QStringList, configFile);
    QFETCH(QStringList, present);
    QFETCH(QStringList, expected);
    // Serves both ways: "-" becomes an empty string for a source that names nothing and for a port
    // expected to have no device.
    const auto given = [](const QString &entry) { return entry == u"-"_s ? QString() : entry; };

    QStringList fromCommandLine;
    for (const QString &entry : commandLine)
        fromCommandLine.append(given(entry));
    // Empty entries stay in the list to hold their place, so that the fourth is still COM4.
    setCommandLineComAddresses(fromCommandLine);
    for (int port = 1; port <= kComPortCount; ++port)
        if (const QString value = given(environment[port - 1]); !value.isEmpty())
            qputenv(variable(port).constData(), value.toUtf8());
    QFile file(m_config.filePath(u"Kelvora.conf"_s));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Written even when no port follows, so some rows also cover a file whose group is empty.
    file.write("[ports]\n");
    for (int port = 1; port <= kComPortCount; ++port)
        if (const QString value = given(configFile[port - 1]); !value.isEmpty())
            file.write(u"COM%1=%2\n"_s.arg(port).arg(value).toUtf8());
    // Closing writes out what is buffered; before that the lookups could find the file incomplete.
    file.close();

    for (int port = 1; port <= kComPortCount; ++port)
        QCOMPARE(comPortDeviceAmong(port, present), given(expected[port - 1]));
}

void tst_ComPortMap::configFileInTheUsersFolder() {
    // The file lies directly in the configuration folder, with no subfolder of its own.
    QCOMPARE(comPortConfigFile(), m_config.filePath(u"Kelvora.conf"_s));
    QFile file(comPortConfigFile());
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Other groups and keys are not ports; blanks around a value go.
    file.write("[window]\nCOM1=/not/a/port\n[ports]\nCOM2 =  rfc2217://lab:2000  \nCOM5=/x\n");
    file.close();
    // No device is passed as present in these three calls, so an answer can only come from the
    // file. COM1 stands under [window] and is ignored.
    QCOMPARE(comPortDeviceAmong(1, {}), QString());
    QCOMPARE(comPortDeviceAmong(2, {}), u"rfc2217://lab:2000"_s);
    // COM5 is in the right group but outside the four ports, so its line has no effect.
    QCOMPARE(comPortDeviceAmong(5, {}), QString());
}

QTEST_GUILESS_MAIN(tst_ComPortMap)
#include "tst_comportmap.moc"
