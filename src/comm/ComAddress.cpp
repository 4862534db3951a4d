/*
 * Turns the text of a COM entry into a checked address without opening or looking up anything.
 * Text without "://" becomes a device; otherwise the scheme picks the kind, and the rest is split
 * into host and port, each checked on its own. Every refusal leaves through one helper, so a
 * failed result carries the original text and a reason but no half-filled host or port.
 */
#include "comm/ComAddress.h"

#include "comm/PortKind.h"

#include <QHostAddress>
#include <QStringView>

namespace {

QString forms() {
    return QStringLiteral("expected ") + addressForms();
}

ComAddress invalid(const QString &text, const QString &why) {
    ComAddress address;
    address.text = text;
    address.problem = why;
    return address;
}

// Letters, digits and hyphens in dot-separated labels (RFC 1123), which also
// covers dotted IPv4 literals.
bool isHostName(QStringView host) {
    if (host.isEmpty() || host.size() > 253)
        return false;
    for (QStringView label : host.split(u'.')) {
        if (label.isEmpty() || label.size() > 63 || label.front() == u'-' || label.back() == u'-')
            return false;
        for (const QChar c : label) {
            const char16_t u = c.unicode();
            if (!((u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') ||
                  (u >= u'0' && u <= u'9') || u == u'-'))
                return false;
        }
    }
    return true;
}

// At most five digits keep the value below 100000, so the sum cannot overflow. Leading zeros count
// as digits: 00080 is port 80, 000080 is refused. The port is written only on success.
bool readPort(QStringView digits, quint16 &port) {
    if (digits.isEmpty() || digits.size() > 5)
        return false;
    int value = 0;
    for (const QChar c : digits) {
        if (c < u'0' || c > u'9')
            return false;
        value = value * 10 + (c.unicode() - u'0');
    }
    if (value < 1 || value > 65535)
        return false;
    port = quint16(value);
    return true;
}

} // namespace

ComAddress parseComAddress(const QString &text) {
    const qsizetype schemeEnd = text.indexOf(QLatin1String("://"));
    if (schemeEnd < 0) {
#ifdef Q_OS_WIN
        // Windows names ports and files in many forms: \\.\COM1, C:\..., NUL.
        if (text.trimmed().isEmpty())
#else
        if (!text.startsWith(u'/'))
#endif
            return invalid(text, forms());
        ComAddress address;
        address.kind = ComAddress::Kind::Device;
        address.text = text;
        return address;
    }

    ComAddress address;
    address.text = text;
    const QString scheme = text.left(schemeEnd).toLower();
    // Kinds without a scheme are skipped, or a text starting with "://" would match them through
    // its empty scheme. The scheme was lowered before, so its case in the entry does not matter.
    for (const PortKind &kind : portKinds())
        if (!kind.scheme.isEmpty() && kind.scheme == scheme)
            address.kind = kind.kind;
    if (address.kind == ComAddress::Kind::Invalid)
        return invalid(text, QStringLiteral("unknown scheme \"%1\"; ").arg(scheme) + forms());

    // These views point into text and copy nothing; the host becomes a string of its own only at
    // the end.
    const QStringView rest = QStringView(text).sliced(schemeEnd + 3);
    QStringView host;
    QStringView port;
    if (rest.startsWith(u'[')) {
        const qsizetype close = rest.indexOf(u']');
        // The size test comes first so that the index after the bracket stays in range. For
        // [::1]:7000 the bracket closes at 4, the host is the 3 characters from 1, and the port
        // starts at 6.
        if (close < 0 || close + 1 >= rest.size() || rest[close + 1] != u':')
            return invalid(text, QStringLiteral("an IPv6 address goes in brackets: [ADDR]:PORT"));
        host = rest.sliced(1, close - 1);
        port = rest.sliced(close + 2);
        QHostAddress literal;
        // A scope such as %eth0 is refused up front, since setAddress would accept it. The
        // protocol test turns away an IPv4 address in brackets.
        if (host.contains(u'%') || !literal.setAddress(host.toString()) ||
            literal.protocol() != QHostAddress::IPv6Protocol)
            return invalid(text, QStringLiteral("\"%1\" is not an IPv6 address").arg(host));
    } else {
        // Splitting at the last colon means an IPv6 address without brackets leaves colons in the
        // host, which the name check then refuses.
        const qsizetype colon = rest.lastIndexOf(u':');
        if (colon < 0)
            return invalid(text, QStringLiteral("no port: expected HOST:PORT"));
        host = rest.first(colon);
        port = rest.sliced(colon + 1);
        if (!isHostName(host))
            return invalid(text, QStringLiteral("\"%1\" is not a host name or address").arg(host));
    }
    if (!readPort(port, address.port))
        return invalid(text,
                       QStringLiteral("port \"%1\" is not a number from 1 to 65535").arg(port));
    address.host = host.toString();
    return address;
}
