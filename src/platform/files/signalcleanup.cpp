#include "platform/files/signalcleanup.h"

#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>

#include "platform/files/posix.h"

namespace {

// A few unfinished files at once, enough for a program that writes one at a time; one that
// saves in several threads makes room for more before it starts them.
constexpr int kFirstSlots = 4;

enum SlotState : int { kFree, kFilling, kCreating, kHeld, kRemoving };

}  // namespace

struct UnfinishedFileSlot {
    std::atomic<int> state{kFree};
    char path[PATH_MAX + 1];  // a new file to remove, or empty
    int fd = -1;              // a file written over in place, to get `old` back
    const char* old = nullptr;
    qint64 oldSize = 0;
};

namespace {

using Slot = UnfinishedFileSlot;

// Slots come in blocks that are only ever added, never moved or freed: the handler walks them
// while other threads claim and release slots, and more room is made.
struct Block {
    Slot* entries;
    int size;
    std::atomic<Block*> next{nullptr};
};

std::array<Slot, kFirstSlots> firstSlots;
Block first{firstSlots.data(), kFirstSlots};
static_assert(std::atomic<int>::is_always_lock_free, "the handler must not wait on a lock");
static_assert(std::atomic<Block*>::is_always_lock_free, "the handler must not wait on a lock");

std::mutex growing;      // one growth at a time
int room = kFirstSlots;  // the slots in all blocks, under `growing`

// Set once a signal is ending the program: from then on no save begins, so that none starts
// after the handler has looked for it.
std::atomic<bool> ending{false};

std::atomic<bool> installed{false};
sigset_t handled;

template <typename Visit>
void ForEachSlot(Visit visit) {
    for (Block* block = &first; block != nullptr; block = block->next.load()) {
        for (int i = 0; i < block->size; ++i) {
            visit(block->entries[i]);
        }
    }
}

// A claim made while the program ends on a signal: the handler may already have passed its
// slot, so nothing more may be done; the signal ends the program in a moment.
[[noreturn]] void AwaitTheEnd() {
    for (;;) {
        ::pause();
    }
}

extern "C" void RemoveAndEnd(int signal) {
    const int savedErrno = errno;
    ending.store(true);
    ForEachSlot([](Slot& slot) {
        // A file being made in another thread is held a moment later: its creation is one
        // system call, with the signals blocked in that thread, so the handler never waits
        // for its own thread.
        while (slot.state.load() == kCreating) {
        }
        int held = kHeld;
        if (slot.state.compare_exchange_strong(held, kRemoving)) {
            if (slot.fd >= 0) {
                PutBack(slot.fd, slot.old, slot.oldSize);
            } else {
                ::unlink(slot.path);
            }
        }
    });
    // The handler was reset to the default on entry: once it returns, the signal, raised
    // again here and blocked until then, ends the program with its usual status.
    ::raise(signal);
    errno = savedErrno;
}

// A free slot, now Filling, or nullptr when there is none.
Slot* ClaimSlot() {
    Slot* claimed = nullptr;
    ForEachSlot([&](Slot& slot) {
        int free = kFree;
        if (claimed == nullptr && slot.state.compare_exchange_strong(free, kFilling)) {
            claimed = &slot;
        }
    });
    return claimed;
}

}  // namespace

void PutBack(int fd, const char* old, qint64 size) {
    [[maybe_unused]] const int written = WriteAllAt(fd, 0, old, size);
    [[maybe_unused]] const int cut = ::ftruncate(fd, size);
}

void RemoveUnfinishedFilesOn(std::initializer_list<int> numbers) {
    sigemptyset(&handled);
    for (int signal : numbers) {
        sigaddset(&handled, signal);
    }
    struct sigaction action {};
    action.sa_handler = RemoveAndEnd;
    action.sa_mask = handled;  // one handler at a time in a thread
    action.sa_flags = SA_RESETHAND;
    for (int signal : numbers) {
        struct sigaction old {};
        if (::sigaction(signal, nullptr, &old) == 0 && old.sa_handler != SIG_IGN) {
            ::sigaction(signal, &action, nullptr);
        }
    }
    installed = true;
}

void MakeRoomForUnfinishedFiles(int count) {
    const std::lock_guard lock(growing);
    if (count <= room) {
        return;
    }
    const int more = count - room;
    auto* block = new Block{new Slot[more], more};  // kept to the end: the handler may walk it
    Block* last = &first;
    while (Block* next = last->next.load()) {
        last = next;
    }
    last->next.store(block);
    room = count;
}

int UnfinishedFile::track(const QByteArray& path, const std::function<int()>& create) {
    sigset_t saved;
    if (installed) {
        ::pthread_sigmask(SIG_BLOCK, &handled, &saved);
    }
    Slot* slot = path.size() <= PATH_MAX ? ClaimSlot() : nullptr;
    if (slot != nullptr) {
        std::memcpy(slot->path, path.constData(), path.size());
        slot->path[path.size()] = '\0';
        slot->fd = -1;
        // Named before it is made: a handler in another thread then waits for the creation.
        slot->state.store(kCreating);
        if (ending.load()) {
            slot->state.store(kFree);
            AwaitTheEnd();
        }
    }
    const int fd = create();
    const int createErrno = errno;
    if (slot != nullptr) {
        slot->state.store(fd >= 0 ? kHeld : kFree);
        slot_ = fd >= 0 ? slot : nullptr;
    }
    if (installed) {
        ::pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    }
    errno = createErrno;
    return fd;
}

void UnfinishedFile::trackOverwrite(int fd, const QByteArray& old) {
    Slot* slot = ClaimSlot();
    if (slot == nullptr) {
        return;
    }
    slot->path[0] = '\0';
    slot->fd = fd;
    slot->old = old.constData();
    slot->oldSize = old.size();
    slot->state.store(kHeld);
    slot_ = slot;
    // Held before the first byte is written over; a handler that passed the slot before that
    // is ending the program, and nothing may be written any more.
    if (ending.load()) {
        AwaitTheEnd();
    }
}

void UnfinishedFile::release() {
    if (slot_ == nullptr) {
        return;
    }
    int held = kHeld;
    // A handler that already took the slot ends the program; it keeps the slot.
    slot_->state.compare_exchange_strong(held, kFree);
    slot_ = nullptr;
}
