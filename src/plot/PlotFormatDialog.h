#pragma once

// "数据格式": how the received bytes are read (text lines or binary frames,
// and the frame's parts) and how they are shown (the x axis, the span, how
// many samples are kept).

#include "plot/PlotFormat.h"

#include <QDialog>

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QSpinBox;

class PlotFormatDialog : public QDialog {
    Q_OBJECT
public:
    PlotFormatDialog(const PlotSettings &settings, QWidget *parent = nullptr);

    // What the dialog shows, when valid.
    bool settings(PlotSettings &out) const;
    void accept() override;

private:
    void updateEnabled();

    QComboBox *m_format;
    QLineEdit *m_header;
    QComboBox *m_type;
    QSpinBox *m_channels;
    QLineEdit *m_tail;
    QComboBox *m_xAxis;
    QDoubleSpinBox *m_span;
    QSpinBox *m_maxSamples;
    QLabel *m_error;
};
