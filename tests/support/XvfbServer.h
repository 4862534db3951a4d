#pragma once

// A real X server (Xvfb) of the caller's own, on a display number it picks
// itself, ended with the object.

#include <QByteArray>
#include <QProcess>

class XvfbServer {
public:
    // screen: its size and depth, as Xvfb's -screen takes it.
    explicit XvfbServer(const QString &screen = QStringLiteral("1024x768x24"));
    ~XvfbServer();
    XvfbServer(const XvfbServer &) = delete;
    XvfbServer &operator=(const XvfbServer &) = delete;

    // ":N" once the server is up; empty when it failed (errorText says why).
    QByteArray display() const { return m_display; }
    QString errorText() const { return m_error; }

private:
    QProcess m_process;
    QByteArray m_display;
    QString m_error;
};
