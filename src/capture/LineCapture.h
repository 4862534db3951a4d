#pragma once

// Everything the capture layer takes from the serial control's taps: the
// recorder, fed while it records, and the counters of the open port.

#include "capture/CaptureFormat.h"
#include "capture/CaptureRecorder.h"
#include "capture/LineCounters.h"

#include <QObject>

class SerialControl;

class LineCapture : public QObject {
    Q_OBJECT
public:
    explicit LineCapture(SerialControl &comm, QObject *parent = nullptr);

    CaptureRecorder &recorder() { return m_recorder; }
    const LineCounters &counters() const { return m_counters; }

    // Starts recording to path in the given format; false, with the problem
    // and what the system said, when the file cannot be opened.
    bool startRecording(const QString &path, CaptureFormat format,
                        CaptureProblem *problem = nullptr, QString *detail = nullptr);
    // The same with a file opened already (fd >= 0), e.g. before the window.
    void startRecording(int fd, const QString &path, CaptureFormat format);
    void stopRecording() { m_recorder.stop(); }
    bool isRecording() const { return m_recorder.isRecording(); }
    // A line of the program's own in the log ("NOTE"), at this time; a raw
    // capture holds received bytes only.
    void note(const QString &text);

private:
    void onPortEvent(const CommPortEvent &event);
    CapturePort currentPort() const;

    CaptureRecorder m_recorder{this};
    LineCounters m_counters;
    CommPortEvent m_lastOpened;
};
