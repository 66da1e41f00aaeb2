// Metafiles are drawn by the helper program penumbrix-metafile in a process of its own, with
// its memory, processor time and files limited: the metafile libraries are old C code, and a
// fault in them must end that process, never the program.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

struct MetafileChildLimits {
    int cpuSeconds = 5;    // the child's own limit; the kernel ends it beyond
    int wallSeconds = 10;  // how long the program waits before it ends the child
};

// The helper beside the running program, or where the installation puts it relative to the
// program's folder; empty when there is none.
QString MetafileHelperPath();

// Draws a WMF or EMF file in a child process of `helper` and returns the picture. Text is
// drawn only when this process has a QGuiApplication (as in the program itself). Raises
// EOutOfResources when the drawing would take more than `memoryLimit` bytes, and
// EInvalidGraphic "Metafile is not valid" for a file that does not draw and for a child that
// crashes, is killed, exceeds its time or answers anything but a whole picture.
QImage RenderMetafileInChild(const QByteArray& data, qint64 memoryLimit,
                             const QString& helper = MetafileHelperPath(),
                             MetafileChildLimits limits = {});
