// Placeholder until the real file services land: plain QFile, codes are rough.
#include "platform/fileservices.h"

#include <QFile>

#include "platform/exceptions.h"

struct OutputFile::State {
    QFile file;
};

OutputFile::OutputFile(const QString& path) : state_(std::make_unique<State>()) {
    state_->file.setFileName(path);
    if (!state_->file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        throw EInOutError(5);
    }
}

OutputFile::~OutputFile() = default;

void OutputFile::write(const char* data, qsizetype size) {
    if (state_->file.write(data, size) != size) {
        throw EInOutError(101);
    }
}

void OutputFile::close() { state_->file.close(); }
