// One input's part of a batch: loaded, converted and written (or described) through the same
// loader, conversion and writer as the window. Several run at once, each in a thread; what
// they share is in BatchShared, and what they say goes out in the order of the inputs.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>
#include <vector>

#include "cli/options.h"
#include "cli/orderedmessages.h"
#include "cli/outputclaims.h"
#include "cli/outputplan.h"
#include "cli/picturebudget.h"
#include "cli/spritebank.h"
#include "platform/files/fileservices.h"
#include "platform/pictures/picture.h"

// What the inputs of a run share. Each part guards itself; `inputs` is made before any input
// starts and only read after.
struct BatchShared {
    const CliOptions& options;
    OrderedMessages& messages;
    // The plain files among the inputs, by file identity: no output may replace one.
    QHash<QByteArray, QString> inputs;
    OutputClaims claims;  // also this run's outputs, so no input silently replaces another's
    PictureBudget memory;
    SpriteBank* bank = nullptr;  // in a bank (options.bank()), where the inputs put their sprites
};

// The plain files among the inputs, by file identity.
QHash<QByteArray, QString> PlainFilesOf(const QStringList& inputs);

// An input and an output as messages name them.
QString InputName(const QString& input);
QString OutputName(const QString& path);

// What one input adds to the summary.
struct Tally {
    bool succeeded = false;
    int filesWritten = 0;
    int empty = 0;               // pictures without pixels
    QSet<QByteArray> folders;    // the folders written into
    QString folder;              // the last of them, as the user wrote it
    bool awayFromInput = false;  // some output went elsewhere than beside its input
};

class InputJob {
public:
    InputJob(BatchShared& shared, int index)
        : options_(shared.options),
          console_(shared.messages, index),
          shared_(shared),
          index_(index),
          input_(shared.options.inputs[index]) {}

    // The files this input will write, as keys for OutputClaims: two for each.
    QList<QByteArray> claims() const;
    // `held` takes the last steps of the input's new files: the caller ends them
    // (HeldSaves::finish) before the input's success is told.
    void holdFilesIn(HeldSaves* held) { held_ = held; }
    // Converts or describes the input, reporting a failure against the file it concerns.
    Tally run();

    // The ways that need the whole picture (wholepictures.cpp), which run() takes through
    // TheWholePictures(): --info, and a conversion that does not stream.
    void describe();
    void convertWhole(const std::vector<PlannedOutput>& outputs, qint64 kept);

private:
    // What a small picture's load reserves before the helper reads its header and, in the same
    // request, decodes it where it fits: most sprites, and pictures up to about 360 x 360.
    static constexpr qint64 kSmallPictureBytes = 1 << 20;

    Picture load(qint64 kept, bool converting);
    bool readSmall(qint64 kept);
    std::optional<Picture> loadSmall(qint64 kept, bool converting);
    void reserve(qint64 held, qint64 work, qint64 kept);
    qint64 keptBytes(const std::vector<PlannedOutput>& outputs) const;
    void convert();
    bool streamed(const std::vector<PlannedOutput>& outputs, qint64 kept);
    void writeRendition(const PlannedOutput& out, const Picture& rendition, QByteArrayView maskBin,
                        int width, int height);
    void writeCalcFiles(const PlannedOutput& out, const Picture& rendition, int width, int height);
    BankSprite made(const PlannedOutput& out, const Picture& rendition, QByteArrayView maskBin,
                    int width, int height) const;
    void wrote(const QString& path);
    FilePlacing placing(const QString& path);
    void countIfEmpty(int width, int height);

    HeldSaves* held_ = nullptr;
    const CliOptions& options_;
    InputMessages console_;
    BatchShared& shared_;
    PictureBudget::Reservation memory_;    // for the whole picture and its work, while held
    std::optional<QByteArray> smallFile_;  // the input read whole (readSmall), until decoded
    QString blame_;                        // the file a failure is reported against
    const int index_;                      // the input's place among the arguments
    const QString input_;                  // the input being converted
    Tally tally_;
};
