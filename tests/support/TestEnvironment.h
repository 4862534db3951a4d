#pragma once

// The environment a test of the program runs in, set up in one place: a
// configuration folder of its own (XDG_CONFIG_HOME, with the configuration
// cache emptied), and all four COMn pointed at a path that does not exist
// until the test points one at a device of its own, so that no test ever
// reaches the machine's serial ports. The destructor puts back what was
// there before.

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

class TestEnvironment {
public:
    // Where a COMn points that has no device.
    static inline const QString kMissingDevice = QStringLiteral("/dev/kelvora-no-such-device");

    TestEnvironment();
    ~TestEnvironment();
    TestEnvironment(const TestEnvironment &) = delete;
    TestEnvironment &operator=(const TestEnvironment &) = delete;

    // COM`port` (1 to 4, or another number a test tries) is `address`.
    void pointCom(int port, const QString &address);
    QString configFolder() const { return m_config.path(); }
    // Kelvora.conf in that folder.
    QString configFile() const;

    // For a program a test starts: this process's environment, offscreen,
    // with all four COMn at the missing path.
    static QProcessEnvironment forProgram();

private:
    QTemporaryDir m_config;
    QByteArray m_savedConfigHome;
    bool m_hadConfigHome = false;
};
