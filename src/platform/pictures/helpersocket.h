// Messages between the programs and their picture helper on a stream socket, each with a
// descriptor beside it: the picture's file one way, its decoded pixels the other.
#pragma once

#include <QDeadlineTimer>
#include <cstddef>

#include "platform/files/posix.h"

// Sends the `size` bytes with `fd` beside them (none when -1). The messages are small and the
// socket is empty between them, so this never waits.
bool SendWithDescriptor(int socket, const void* bytes, size_t size, int fd);

// Receives exactly `size` bytes, and the descriptor that came with them into `fd` (left closed
// when none came), unless the socket ends or the deadline passes first.
bool ReceiveWithDescriptor(int socket, void* bytes, size_t size, Descriptor& fd,
                           const QDeadlineTimer& deadline);
