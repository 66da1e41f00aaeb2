#include "platform/pictures/helpersocket.h"

#include <poll.h>
#include <sys/socket.h>

#include <cstring>

#include "platform/pictures/helperchild.h"

bool SendWithDescriptor(int socket, const void* bytes, size_t size, int fd) {
    iovec part{const_cast<void*>(bytes), size};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof fd)] = {};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    if (fd >= 0) {
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        cmsghdr* rights = CMSG_FIRSTHDR(&message);
        rights->cmsg_level = SOL_SOCKET;
        rights->cmsg_type = SCM_RIGHTS;
        rights->cmsg_len = CMSG_LEN(sizeof fd);
        std::memcpy(CMSG_DATA(rights), &fd, sizeof fd);
    }
    const ssize_t sent =
        RetryInterrupted([&] { return ::sendmsg(socket, &message, MSG_NOSIGNAL | MSG_DONTWAIT); });
    return sent == ssize_t(size);
}

bool ReceiveWithDescriptor(int socket, void* bytes, size_t size, Descriptor& fd,
                           const QDeadlineTimer& deadline) {
    fd.close();
    pollfd ready{socket, POLLIN, 0};
    const int polled = RetryInterrupted([&] { return ::poll(&ready, 1, PollTimeout(deadline)); });
    if (polled <= 0) {
        return false;
    }
    iovec part{bytes, size};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    const ssize_t n =
        RetryInterrupted([&] { return ::recvmsg(socket, &message, MSG_CMSG_CLOEXEC); });
    // The descriptor comes with the first byte; one that came is owned here whatever else.
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS &&
            c->cmsg_len == CMSG_LEN(sizeof(int))) {
            int received = -1;
            std::memcpy(&received, CMSG_DATA(c), sizeof received);
            fd = Descriptor(received);
        }
    }
    if (n <= 0 || (message.msg_flags & MSG_CTRUNC) != 0) {
        return false;
    }
    // The rest of a message that the socket gave in parts.
    return size_t(n) == size ||
           ReadFully(socket, static_cast<char*>(bytes) + n, qint64(size) - n, deadline);
}
