// The limits that the metafile helper sets on itself before it reads a byte of the metafile.
#pragma once

#include <QtGlobal>

// How the processor time is counted: for the life of the process, or for each picture it is
// sent (CpuTimeForNextPicture).
enum class CpuTime { Whole, EachPicture };

// Memory: what the process holds now, the picture bound and room for the libraries' own
// working memory. Processor time: `cpuSeconds`, then the kernel ends the process. No core
// file, and no descriptors beyond those open now and the few that the font libraries open
// while they read a font. (Files are not limited in size: the libraries' warnings go to the
// standard error, which may be a file.) Returns false when a limit cannot be set.
bool LimitThisProcess(qint64 memoryLimit, int cpuSeconds, CpuTime counted = CpuTime::Whole);

// With CpuTime::EachPicture: the kernel ends the process once it has used `cpuSeconds` more
// than it has used so far.
bool CpuTimeForNextPicture(int cpuSeconds);
