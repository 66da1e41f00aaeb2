#include "platform/pictures/readerwarnings.h"

#include <QtGlobal>
#include <atomic>
#include <mutex>

namespace {

// The collection of this thread's decoding, if one is under way.
thread_local ReaderWarnings* collecting = nullptr;

// Qt has one message handler for the process; this one hands on what it does not collect.
std::atomic<QtMessageHandler> passOn = nullptr;

void Handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (collecting != nullptr && type != QtFatalMsg) {
        collecting->collect(message);
        return;
    }
    passOn.load()(type, context, message);
}

}  // namespace

ReaderWarnings::ReaderWarnings() : outer_(collecting) {
    static std::once_flag installed;
    std::call_once(installed, [] {
        // Qt's default handler serves while the one before is fetched, so no message is lost.
        passOn = qInstallMessageHandler(nullptr);
        qInstallMessageHandler(Handle);
    });
    collecting = this;
}

ReaderWarnings::~ReaderWarnings() {
    collecting = outer_;
}

bool ReaderWarnings::reportDamage() const {
    // libjpeg's "Corrupt JPEG data: ..." and "Premature end of JPEG file", libpng's and
    // libtiff's warnings of the same kind.
    for (const QString& line : lines_) {
        for (const char* word : {"corrupt", "premature", "truncated"}) {
            if (line.contains(QLatin1String(word), Qt::CaseInsensitive)) {
                return true;
            }
        }
    }
    return false;
}
