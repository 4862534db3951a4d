#include "ReceiveFont.h"

#include <QFontDatabase>
#include <QStringList>

QFont receiveAreaFont() {
    // The system's fixed face; fontconfig finds CJK glyphs for it.
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // Its own family list, so that a parent's (which takes precedence over a
    // single family) cannot put a proportional face in front.
    fixed.setFamilies({fixed.family()});
    fixed.setStyleHint(QFont::Monospace);
    fixed.setKerning(false);
    return fixed;
}
