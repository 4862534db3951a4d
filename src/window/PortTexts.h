#pragma once

// The port handlers' words (port/ says them as states and codes), in the
// window's language.

#include "port/PortHandlers.h"

#include <QString>

// Command1's caption: "关闭端口" while the port is shown open.
QString portButtonCaption(bool shownOpen);
QString portNoticeText(PortNotice notice);
