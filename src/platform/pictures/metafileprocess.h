// Metafiles are drawn by the helper program penumbrix-metafile in a process of its own, with
// its memory, processor time and files limited: the metafile libraries are old C code, and a
// fault in them must end that process, never the program.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

struct MetafileChildLimits {
    // The child's own limit: the kernel ends it beyond. A hang in the libraries is a loop.
    int cpuSeconds = 5;
    // How long the program waits before it ends the child: for a child that hangs without
    // using the processor, and generous, as on a busy machine processor time comes slowly.
    int wallSeconds = 20;
};

// The helper beside the running program, or where the installation puts it relative to the
// program's folder; empty when there is none.
QString MetafileHelperPath();

// Draws a WMF or EMF file in a child process of `helper` and returns the picture. Text is
// drawn only when this process has a QGuiApplication (as in the program itself). Raises
// EOutOfResources when the drawing would take more than `memoryLimit` bytes, and
// EInvalidGraphic (Message::MetafileNotValid) for a file that does not draw and for a child that
// crashes, is killed, exceeds its time or answers anything but a whole picture.
QImage RenderMetafileInChild(const QByteArray& data, qint64 memoryLimit,
                             const QString& helper = MetafileHelperPath(),
                             MetafileChildLimits limits = {});
