#include "ClipboardServer.h"

// No X server on this system: copies go through Qt's clipboard.
std::unique_ptr<ClipboardServer> ClipboardServer::connect(const QByteArray &) {
    return nullptr;
}
