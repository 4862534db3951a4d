#pragma once

// The save and record dialogs' file dialog. Qt adds the default suffix to a
// typed name that has none before anything looks at it, so "/dev/null" would
// become a new "/dev/null.txt" beside the device: a name typed that stands
// for something other than a regular file or a folder is taken as typed, to
// be refused as it is.

#include <QFileDialog>

class CaptureFileDialog : public QFileDialog {
    Q_OBJECT
public:
    using QFileDialog::QFileDialog;

    // The file chosen: as typed when it is no regular file, else as Qt gives
    // it, with the default suffix.
    QString chosenFile() const;

    void accept() override;

private:
    QString m_typed;
};
