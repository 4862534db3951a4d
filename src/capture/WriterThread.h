#pragma once

// What the capture writer's thread sets up for itself, one file per system
// (WriterThreadPosix.cpp, WriterThreadWin.cpp): it runs behind the UI thread
// and the line when the processor is short, the queue holding what waits
// meanwhile; and a file that is a pipe with no reader left gives an error
// instead of ending the program, and so does a file size limit.
void prepareCaptureWriterThread();
