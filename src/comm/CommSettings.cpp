/*
 * Turns a settings string into checked line settings, and settings back into such a string.
 * Parsing splits at the commas, trims the fields and checks them from left to right; the first one
 * that fails throws through refuse, so the caller gets either complete settings or an exception
 * with one reason. Writing checks nothing and puts the same four fields in the same order.
 */
#include "comm/CommSettings.h"

#include "comm/SerialControl.h"

#include <QList>
#include <QStringView>

#include <limits>

namespace {

[[noreturn]] void refuse(const QString &text, const QString &why) {
    // Giving both texts to one arg() call fills both places in one pass, so a "%2" typed in the
    // settings stays as typed.
    throw CommError{CommErrorNumber::InvalidPropertyValue,
                    QStringLiteral("settings \"%1\": %2").arg(text, why)};
}

// Decimal digits only: no sign, no point, no exponent. Fails past qint32.
bool readWholeNumber(QStringView field, qint32 &value) {
    if (field.isEmpty())
        return false;
    qint64 n = 0;
    for (const QChar c : field) {
        if (c < u'0' || c > u'9')
            return false;
        n = n * 10 + (c.unicode() - u'0');
        // Tested after each digit, so that n stays far inside 64 bits however long the field is:
        // 2147483647 passes, 2147483648 fails at its last digit.
        if (n > std::numeric_limits<qint32>::max())
            return false;
    }
    value = qint32(n);
    return true;
}

// Blanks around a field are dropped: the fields come from editable lists, and
// " 9600" or "9600 " typed there plainly means 9600. Blanks inside a field
// ("96 00") are not guessed at.
QStringView trimBlanks(QStringView field) {
    qsizetype begin = 0;
    qsizetype end = field.size();
    while (begin < end && (field[begin] == u' ' || field[begin] == u'\t'))
        ++begin;
    while (end > begin && (field[end - 1] == u' ' || field[end - 1] == u'\t'))
        --end;
    return field.sliced(begin, end - begin);
}

} // namespace

CommSettings parseCommSettings(const QString &text) {
    // Empty parts are kept: "9600,,8,1" still has four fields and is refused for its empty field
    // 2, not for the count.
    const QList<QStringView> raw = QStringView(text).split(u',');
    if (raw.size() != 4)
        refuse(
            text,
            QStringLiteral("expected 4 fields (baud,parity,data,stop), found %1").arg(raw.size()));
    QStringView fields[4];
    for (int i = 0; i < 4; ++i) {
        fields[i] = trimBlanks(raw[i]);
        if (fields[i].isEmpty())
            refuse(text, QStringLiteral("field %1 is empty").arg(i + 1));
    }

    CommSettings s;
    // readWholeNumber takes "0", so zero is refused here.
    if (!readWholeNumber(fields[0], s.baud) || s.baud <= 0)
        refuse(text, QStringLiteral("baud rate \"%1\" is not a positive whole number up to %2")
                         .arg(fields[0], QString::number(std::numeric_limits<qint32>::max())));

    // Letters in either case, as the classic control took them.
    const QStringView parity = fields[1];
    // A field of more than one character becomes u'\0', which no case matches: "n" gives None, but
    // "None" is refused.
    const char16_t letter = parity.size() == 1 ? parity[0].toUpper().unicode() : u'\0';
    switch (letter) {
    case u'N':
        s.parity = CommSettings::Parity::None;
        break;
    case u'O':
        s.parity = CommSettings::Parity::Odd;
        break;
    case u'E':
        s.parity = CommSettings::Parity::Even;
        break;
    case u'M':
        s.parity = CommSettings::Parity::Mark;
        break;
    case u'S':
        s.parity = CommSettings::Parity::Space;
        break;
    default:
        refuse(text, QStringLiteral("parity \"%1\" is not N, O, E, M or S").arg(parity));
    }

    if (!readWholeNumber(fields[2], s.dataBits) || s.dataBits < 5 || s.dataBits > 8)
        refuse(text, QStringLiteral("data bits \"%1\" are not 5 to 8").arg(fields[2]));

    const QStringView stop = fields[3];
    // Compared as text, so "1.0" or "02" is refused, while data bits of "08" pass as the number 8.
    if (stop == u"1")
        s.stopBits = CommSettings::StopBits::One;
    else if (stop == u"1.5")
        s.stopBits = CommSettings::StopBits::OneAndHalf;
    else if (stop == u"2")
        s.stopBits = CommSettings::StopBits::Two;
    else
        refuse(text, QStringLiteral("stop bits \"%1\" are not 1, 1.5 or 2").arg(stop));
    return s;
}

QString stopBitsText(CommSettings::StopBits stopBits) {
    switch (stopBits) {
    case CommSettings::StopBits::One:
        return QStringLiteral("1");
    case CommSettings::StopBits::OneAndHalf:
        return QStringLiteral("1.5");
    case CommSettings::StopBits::Two:
        return QStringLiteral("2");
    }
    return {};
}

QString commSettingsText(const CommSettings &settings) {
    // The parity's enum value is its own letter, so a cast is enough.
    return QStringLiteral("%1,%2,%3,%4")
        .arg(settings.baud)
        .arg(QLatin1Char(char(settings.parity)))
        .arg(settings.dataBits)
        .arg(stopBitsText(settings.stopBits));
}
