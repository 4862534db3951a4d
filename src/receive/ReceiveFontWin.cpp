#include "ReceiveFont.h"

#include <QStringList>

using namespace Qt::StringLiterals;

QFont receiveAreaFont() {
    // Windows' fixed face is Courier New, thin and small on screen; Consolas
    // comes with every Windows since Vista. The CJK faces stand behind it for
    // the characters it lacks.
    QFont fixed;
    fixed.setFamilies({u"Consolas"_s, u"Microsoft YaHei"_s, u"SimSun"_s});
    fixed.setStyleHint(QFont::Monospace);
    fixed.setPointSizeF(10.5);
    fixed.setKerning(false);
    return fixed;
}
