#pragma once

// Kelvora-commands.json beside Kelvora.conf: the quick-send list and the
// reply rules. Read with Kelvora.conf's care (a regular file of bounded size,
// opened without blocking) and written whole, aside and renamed. A file that
// is there but cannot be read is said once and never written over in that
// run, so a hand edit gone wrong is not lost at the next change.

#include "transmit/CommandBook.h"

#include <QString>

class CommandBookFile {
public:
    static constexpr qint64 kMaxBytes = 4 << 20;

    explicit CommandBookFile(QString path);
    static QString defaultPath();

    // The book in the file; an empty one when there is none or it cannot be read.
    CommandBook load();
    // False when it was not written (said on stderr).
    bool save(const CommandBook &book);

    // Reads another file of this form (import); the reason when it is not one.
    static std::optional<CommandBook> read(const QString &path, QString *reason);
    static bool write(const QString &path, const CommandBook &book, QString *reason);

private:
    QString m_path;
    bool m_keepAsItIs = false;
};

// The reason a file is not a command book, in words for stderr and messages.
QString commandBookErrorText(const CommandBookError &error);
