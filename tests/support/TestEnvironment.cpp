/*
 * Redirects the process's configuration folder and COM variables for as long as a test needs them,
 * and restores the configuration variable afterwards. The objects share the pointer newest: a
 * constructor takes over the saved state of the one before it, and only the newest object's
 * destructor undoes anything.
 */
#include "TestEnvironment.h"

#include "comm/ConfigFile.h"

#include <QFile>
#include <QtGlobal>

using namespace Qt::StringLiterals;

namespace {

QByteArray comVariable(int port) {
    return "KELVORA_COM" + QByteArray::number(port);
}

// The environment made last owns the process's variables: one replaced by a
// newer one (`m_env = std::make_unique<TestEnvironment>()` in init) leaves
// them to it.
const TestEnvironment *newest = nullptr;

} // namespace

TestEnvironment::TestEnvironment() {
    if (!m_config.isValid())
        qFatal("no temporary folder for the configuration: %s", qPrintable(m_config.errorString()));
    // What is put back is what was there before any of them.
    m_hadConfigHome =
        newest ? newest->m_hadConfigHome : qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    // Reading the variable while another environment lives would save that one's temporary folder,
    // which is gone by the time it is put back.
    m_savedConfigHome = newest ? newest->m_savedConfigHome : qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
    // The cache is emptied after the variable changes, so settings from the previous folder do not
    // linger.
    resetConfigCache();
    for (int port = 1; port <= 4; ++port)
        pointCom(port, kMissingDevice);
    newest = this;
}

TestEnvironment::~TestEnvironment() {
    // With make_unique assigned over an old object, the new one is built first and the old one
    // destroyed after it; restoring here would undo the new setup.
    if (newest != this)
        return;
    newest = nullptr;
    for (int port = 1; port <= 4; ++port)
        qunsetenv(comVariable(port).constData());
    if (m_hadConfigHome)
        qputenv("XDG_CONFIG_HOME", m_savedConfigHome);
    else
        qunsetenv("XDG_CONFIG_HOME");
    resetConfigCache();
}

void TestEnvironment::pointCom(int port, const QString &address) {
    qputenv(comVariable(port).constData(), QFile::encodeName(address));
}

QString TestEnvironment::configFile() const {
    return m_config.filePath(u"Kelvora.conf"_s);
}

QProcessEnvironment TestEnvironment::forProgram() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    for (int port = 1; port <= 4; ++port)
        environment.insert(QString::fromLatin1(comVariable(port)), kMissingDevice);
    return environment;
}
