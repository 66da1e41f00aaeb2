#include "platform/files/signalcleanup.h"

#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/files/posix.h"

namespace {

// A few unfinished files at once, enough for a program that writes one at a time; one that
// saves in several threads makes room for more before it starts them.
constexpr int kFirstSlots = 4;

enum SlotState : int { kFree, kFilling, kCreating, kHeld, kRemoving };

}  // namespace

struct UnfinishedFileSlot {
    std::atomic<int> state{kFree};
    std::atomic<int> changing{0};  // writes, cuts and renames of the save under way
    char path[PATH_MAX + 1];       // a new file to remove, or empty
    int fd = -1;                   // a file written over in place, to get `old` back
    const char* old = nullptr;
    qint64 oldSize = 0;
};

namespace {

using Slot = UnfinishedFileSlot;

// Slots come in blocks that are only ever added, never moved or freed: the undo walks them
// while other threads claim and release slots, and more room is made.
struct Block {
    Slot* entries;
    int size;
    std::atomic<Block*> next{nullptr};
};

std::array<Slot, kFirstSlots> firstSlots;
Block first{firstSlots.data(), kFirstSlots};

std::mutex growing;      // one growth at a time
int room = kFirstSlots;  // the slots in all blocks, under `growing`

// Set once a signal is ending the program: from then on no save begins or changes its file,
// so that none does after the undo has looked at it.
std::atomic<bool> ending{false};

template <typename Visit>
void ForEachSlot(Visit visit) {
    for (Block* block = &first; block != nullptr; block = block->next.load()) {
        for (int i = 0; i < block->size; ++i) {
            visit(block->entries[i]);
        }
    }
}

// A save that meets the end of the program on a signal: the undo may already have passed or
// taken its slot, so nothing more may be done; the signal ends the program in a moment.
[[noreturn]] void AwaitTheEnd() {
    for (;;) {
        ::pause();
    }
}

// Undoes every held save. Each is taken between two changes of its file, the one under way
// finished first, and no other begins: an output written in place gets all of its old bytes
// back while no thread writes to it.
void UndoEverySave() {
    ending.store(true);
    ForEachSlot([](Slot& slot) {
        // A file being made in another thread is held a moment later: its creation is one
        // system call.
        while (slot.state.load() == kCreating) {
            std::this_thread::yield();
        }
        int held = kHeld;
        if (!slot.state.compare_exchange_strong(held, kRemoving)) {
            return;
        }
        for (int n = slot.changing.load(); n != 0; n = slot.changing.load()) {
            slot.changing.wait(n);
        }
        if (slot.fd >= 0) {
            PutBack(slot.fd, slot.old, slot.oldSize);
        } else {
            ::unlink(slot.path);
        }
    });
}

// The one thread that takes the signals, blocked in every other: it undoes the saves, then
// ends the program with the signal's usual status.
void AwaitSignals(sigset_t handled) {
    int signal = 0;
    if (::sigwait(&handled, &signal) != 0) {
        return;  // no signal of these can come
    }
    UndoEverySave();
    ::signal(signal, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    ::raise(signal);  // pending until it is unblocked here
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    AwaitTheEnd();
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
    sigset_t handled;
    sigemptyset(&handled);
    bool any = false;
    for (int signal : numbers) {
        struct sigaction old {};
        if (::sigaction(signal, nullptr, &old) == 0 && old.sa_handler != SIG_IGN) {
            sigaddset(&handled, signal);
            any = true;
        }
    }
    if (!any) {
        return;
    }
    // Blocked here, before any other thread is started, and so in every thread to come.
    ::pthread_sigmask(SIG_BLOCK, &handled, nullptr);
    std::thread(AwaitSignals, handled).detach();
}

void MakeRoomForUnfinishedFiles(int count) {
    const std::lock_guard lock(growing);
    if (count <= room) {
        return;
    }
    const int more = count - room;
    auto* block = new Block{new Slot[more], more};  // kept to the end: the undo may walk it
    Block* last = &first;
    while (Block* next = last->next.load()) {
        last = next;
    }
    last->next.store(block);
    room = count;
}

int UnfinishedFile::track(const QByteArray& path, const std::function<int()>& create) {
    Slot* slot = path.size() <= PATH_MAX ? ClaimSlot() : nullptr;
    if (slot != nullptr) {
        std::memcpy(slot->path, path.constData(), path.size());
        slot->path[path.size()] = '\0';
        slot->fd = -1;
        // Named before it is made: the undo then waits for the creation.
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
    // Held before the first byte is written over; an undo that passed the slot before that
    // is ending the program, and nothing may be written any more.
    if (ending.load()) {
        AwaitTheEnd();
    }
}

UnfinishedFile::Change::Change(UnfinishedFileSlot* slot) : slot_(slot) {
    if (slot_ != nullptr) {
        slot_->changing.fetch_add(1);
    }
    // Counted first, then looked: an undo that began meanwhile waits for this change.
    if (ending.load()) {
        release();
        AwaitTheEnd();
    }
}

void UnfinishedFile::Change::release() {
    if (slot_ != nullptr && slot_->changing.fetch_sub(1) == 1) {
        slot_->changing.notify_all();
    }
    slot_ = nullptr;
}

void UnfinishedFile::release() {
    if (slot_ == nullptr) {
        return;
    }
    int held = kHeld;
    const bool released = slot_->state.compare_exchange_strong(held, kFree);
    slot_ = nullptr;
    // The undo took the save: its file and its old bytes are the undo's until the end.
    if (!released) {
        AwaitTheEnd();
    }
}
