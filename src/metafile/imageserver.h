// The helper's picture service: decodes the pictures that the programs send over its standard
// input, one after another, until the programs close it (platform/pictures/metafilechannel.h).
#pragma once

#include <QtGlobal>

// Serves requests until the socket ends; gives the helper's exit status.
int ServeImages(qint64 memoryLimit, int cpuSeconds);
