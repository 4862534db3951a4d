#include "window/WindowFonts.h"

#include <QFont>
#include <QLabel>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace {
// A face's name, not a text: the same in every language.
const QString kSongFamily = u"宋体"_s;

// The port labels ask for 宋体, which Linux does not ship; these stand in for
// it, Song-style faces first.
void installSongSubstitutes() {
    static const bool installed = [] {
        QFont::insertSubstitutions(kSongFamily, {u"SimSun"_s, u"NSimSun"_s, u"AR PL UMing CN"_s,
                                                 u"AR PL UMing TW"_s, u"AR PL SungtiL GB"_s,
                                                 u"Noto Serif CJK SC"_s, u"Source Han Serif SC"_s});
        return true;
    }();
    Q_UNUSED(installed);
}
} // namespace

void applyWindowFont(QWidget *window) {
    installSongSubstitutes();
    // A CJK face in front: behind a Latin one, the ideographs come from a
    // fallback taller than the line Qt makes room for, and the bordered
    // labels cut them off.
    QFont uiFont = window->font();
    uiFont.setFamilies({u"Noto Sans CJK SC"_s, uiFont.family()});
    window->setFont(uiFont);
}

void applyLabelFonts(std::initializer_list<QLabel *> songLabels,
                     std::initializer_list<QLabel *> sizedLabels) {
    QFont song(kSongFamily);
    song.setStyleHint(QFont::Serif);
    song.setPointSizeF(10.5);
    song.setWeight(QFont::Normal);
    song.setItalic(false);
    song.setUnderline(false);
    song.setStrikeOut(false);
    for (QLabel *label : songLabels)
        label->setFont(song);
    // adjustSize keeps a label's place.
    for (QLabel *label : songLabels)
        label->adjustSize();
    for (QLabel *label : sizedLabels)
        label->adjustSize();
}
