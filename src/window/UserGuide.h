#pragma once

#include <QUrl>

// The page the link label opens: the address set at build time if there is
// one, else the user guide installed beside the program, else the copy in the
// source tree (running from the build tree).
QUrl userGuideUrl();
