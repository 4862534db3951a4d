/*
 * Shows five window options as check boxes along with the path of the configuration file. The
 * values travel as a WindowOptionValues: fromConfig() reads one, the dialog starts from it,
 * values() collects the choices and save() writes them. The dialog writes no option itself, so
 * cancelling changes nothing in the file.
 */
#include "window/OptionsDialog.h"

#include "comm/ConfigFile.h"
#include "comm/ConfigKeys.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

WindowOptionValues WindowOptionValues::fromConfig() {
    WindowOptionValues v;
    v.resizable = configValue(ConfigKeys::windowResizable);
    v.scrollBar = configValue(ConfigKeys::viewScrollBar);
    v.applyListsOnOpen = configValue(ConfigKeys::portApplyListsOnOpen);
    v.restoreLast = configValue(ConfigKeys::windowRestoreLast);
    v.enterSends = configValue(ConfigKeys::sendEnterSends);
    return v;
}

// Each setConfigValue() call stands left of &&, so it runs even after an earlier one has failed.
// With saved on the left, the first failure would skip the remaining writes. The result is true
// when all five succeeded.
bool WindowOptionValues::save() const {
    bool saved = setConfigValue(ConfigKeys::windowResizable, resizable);
    saved = setConfigValue(ConfigKeys::viewScrollBar, scrollBar) && saved;
    saved = setConfigValue(ConfigKeys::portApplyListsOnOpen, applyListsOnOpen) && saved;
    saved = setConfigValue(ConfigKeys::windowRestoreLast, restoreLast) && saved;
    return setConfigValue(ConfigKeys::sendEnterSends, enterSends) && saved;
}

OptionsDialog::OptionsDialog(const WindowOptionValues &values, QWidget *parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("optionsDialog"));
    setWindowTitle(tr("Kelvora 选项"));
    setModal(true);
    // Must exist before the first addEntry(), which adds its box through layout(). The order of
    // the calls is the order on screen.
    auto *layout = new QVBoxLayout(this);
    m_resizable = addEntry(tr("窗口可以缩放"), "resizable", values.resizable);
    m_scrollBar = addEntry(tr("显示滚动条"), "scrollBar", values.scrollBar);
    m_applyListsOnOpen =
        addEntry(tr("打开端口时使用列表中的设置"), "applyListsOnOpen", values.applyListsOnOpen);
    m_restoreLast = addEntry(tr("启动时恢复上次的端口和设置"), "restoreLast", values.restoreLast);
    m_enterSends = addEntry(tr("回车发送"), "enterSends", values.enterSends);

    layout->addSpacing(8);
    layout->addWidget(new QLabel(tr("设置文件："), this));
    auto *fileRow = new QHBoxLayout;
    auto *path = new QLineEdit(QDir::toNativeSeparators(configFilePath()), this);
    path->setObjectName(QStringLiteral("configFilePath"));
    path->setReadOnly(true);
    // Wide enough for the whole path in the field's font, with 16 pixels to spare for the frame
    // and margins.
    path->setMinimumWidth(path->fontMetrics().horizontalAdvance(path->text()) + 16);
    auto *openFolder = new QPushButton(tr("打开所在文件夹(&F)"), this);
    openFolder->setObjectName(QStringLiteral("openConfigFolder"));
    // Push buttons in a QDialog are auto-default, so Enter could press this one and open the
    // folder; switched off, Enter is left to the button box.
    openFolder->setAutoDefault(false);
    connect(openFolder, &QPushButton::clicked, this, [] {
        // A folder that is not there yet is made, so that it can be shown.
        const QString folder = QFileInfo(configFilePath()).absolutePath();
        // mkpath() also succeeds when the folder exists, so no test is needed first.
        QDir().mkpath(folder);
        QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
    });
    // The stretch of 1 gives the path field the extra width when the dialog grows.
    fileRow->addWidget(path, 1);
    fileRow->addWidget(openFolder);
    layout->addLayout(fileRow);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

// The box is a child of the dialog, which deletes it. The name becomes the object name, by which
// the box can be found whatever the language of its text.
QCheckBox *OptionsDialog::addEntry(const QString &text, const char *name, bool checked) {
    auto *box = new QCheckBox(text, this);
    box->setObjectName(QString::fromLatin1(name));
    box->setChecked(checked);
    layout()->addWidget(box);
    return box;
}

// Reads the boxes as they stand, whether the dialog was accepted or not; the caller has to look at
// the dialog's result before using them.
WindowOptionValues OptionsDialog::values() const {
    WindowOptionValues v;
    v.resizable = m_resizable->isChecked();
    v.scrollBar = m_scrollBar->isChecked();
    v.applyListsOnOpen = m_applyListsOnOpen->isChecked();
    v.restoreLast = m_restoreLast->isChecked();
    v.enterSends = m_enterSends->isChecked();
    return v;
}
