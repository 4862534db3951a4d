#pragma once

// Why a file send cannot begin, as a code for the window to word; the
// system's own words come with it where no code says it.

#include <QString>

struct SendFileRefusal {
    enum class Reason {
        None,
        AnotherFile, // a send is going on already
        PortNotOpen,
        NoSuchFile,
        NoPermission,
        IsFolder,
        NotRegularFile, // a device, a FIFO
        SystemError,    // detail says what
    };
    Reason reason = Reason::None;
    QString detail;
};
