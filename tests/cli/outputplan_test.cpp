// The output plan of one input: the files planned, the refusals, the identifiers, and which
// inputs may go the streamed way, each as a table of command lines.
#include <gtest/gtest.h>

#include <QSet>

#include "cli/outputplan.h"

namespace {

CliOptions OptionsOf(const char* commandLine) {
    const ParsedCommandLine parsed = ParseCommandLine(
        QStringList{"penumbrix-convert"} +
        QString::fromUtf8(commandLine).split(QLatin1Char(' '), Qt::SkipEmptyParts));
    EXPECT_EQ(parsed.action, ParsedCommandLine::Action::Run)
        << commandLine << ": " << parsed.text.toStdString();
    return parsed.options;
}

// An output as "mode path [preview] [mask]".
QString Described(const PlannedOutput& out) {
    QString text = ModeName(out.mode) + QLatin1Char(' ') + out.path;
    if (!out.preview.isEmpty()) {
        text += QLatin1Char(' ') + out.preview;
    }
    return out.mask ? text + QStringLiteral(" mask") : text;
}

struct PlanCase {
    const char* commandLine;  // its last argument is the input
    QStringList outputs;
};

TEST(OutputPlan, NamesEachOutputAfterItsInputOrTheOptions) {
    const PlanCase cases[] = {
        {"art/ship.bmp", {"bw art/ship.bw.bin", "g4 art/ship.g4.bin", "g8 art/ship.g8.bin"}},
        {"-m g4 -f c -d out --preview art/x.bmp", {"g4 out/x.g4.h out/x.g4.png"}},
        {"-m bw -f asm -o ship.s --mask ship.png", {"bw ship.s", "bw ship.mask.s mask"}},
        {"-m g8 -", {"g8 stdin.g8.bin"}},
        {"-m bw -o - -", {"bw -"}},
        {"-m g4 --mask --preview -d gfx/ a.b/ship.png",
         {"g4 gfx/ship.g4.bin gfx/ship.g4.png", "bw gfx/ship.mask.bin gfx/ship.mask.png mask"}},
    };
    for (const PlanCase& c : cases) {
        const CliOptions options = OptionsOf(c.commandLine);
        QStringList outputs;
        for (const PlannedOutput& out : PlanOutputs(options, options.inputs.last())) {
            outputs << Described(out);
        }
        EXPECT_EQ(outputs, c.outputs) << c.commandLine;
    }
}

TEST(OutputPlan, FilesOfAnOutputLeaveOutStandardOutput) {
    EXPECT_EQ(FilesOf(PlannedOutput{gmBW, "-", ""}), QStringList());
    EXPECT_EQ(FilesOf(PlannedOutput{gmG4, "a.bin", ""}), QStringList{"a.bin"});
    EXPECT_EQ(FilesOf(PlannedOutput{gmG4, "a.bin", "a.png"}), (QStringList{"a.bin", "a.png"}));
}

struct RefusalCase {
    const char* commandLine;  // its last argument is the input
    QStringList inputs;       // the plain files among the inputs
    QStringList written;      // by earlier inputs
    const char* refusal;      // nullptr for none
};

TEST(OutputPlan, RefusesAnOutputThatIsAnInputOrWrittenOrPlannedTwice) {
    // Files are told apart by a key that ignores case, as links would join two names.
    const RefusalCase cases[] = {
        {"-m g4 -d out x.bmp", {"x.bmp"}, {}, nullptr},
        {"-m bw -o Pic.bmp pic.bmp", {"pic.bmp"}, {}, "Pic.bmp and pic.bmp are the same file"},
        {"-m bw -d out --preview x.bmp",
         {"x.bmp", "out/X.bw.png"},
         {},
         "out/x.bw.png and out/X.bw.png are the same file"},
        {"-m g4 -d out x.bmp",
         {"x.bmp"},
         {"OUT/x.g4.bin"},
         "out/x.g4.bin was already written for another input"},
        // An input comes before an earlier input's file, and both before this input's own.
        {"-m bw -o a.png --preview x.bmp",
         {"A.PNG"},
         {"a.png"},
         "a.png and A.PNG are the same file"},
        {"-m bw -o a.png --preview x.bmp",
         {},
         {"a.png"},
         "a.png was already written for another input"},
        {"-m bw -o out.PNG --preview x.bmp", {}, {}, "out.PNG and out.png are the same file"},
        // The first refusal in the order of the outputs.
        {"--mask -d o x.bmp",
         {"o/x.mask.bin", "o/x.g4.bin"},
         {"o/x.bw.bin"},
         "o/x.bw.bin was already written for another input"},
        {"-m bw -o - -", {"-"}, {"-"}, nullptr},
    };
    const auto keyOf = [](const QString& path) { return path.toLower().toUtf8(); };
    for (const RefusalCase& c : cases) {
        const CliOptions options = OptionsOf(c.commandLine);
        QHash<QByteArray, QString> inputs;
        for (const QString& input : c.inputs) {
            inputs.insert(keyOf(input), input);
        }
        QSet<QByteArray> written;
        for (const QString& file : c.written) {
            written.insert(keyOf(file));
        }
        const KnownFiles files{keyOf, inputs,
                               [&](const QByteArray& key) { return written.contains(key); }};
        const std::optional<QString> refusal =
            OutputRefusal(PlanOutputs(options, options.inputs.last()), files);
        if (c.refusal) {
            EXPECT_EQ(refusal, QString::fromUtf8(c.refusal)) << c.commandLine;
        } else {
            EXPECT_EQ(refusal, std::nullopt) << c.commandLine << ": " << refusal->toStdString();
        }
    }
}

struct IdentifierCase {
    const char* commandLine;
    int output;  // which of the input's outputs
    const char* identifier;
};

TEST(OutputPlan, IdentifiersComeFromTheNameOrTheOutputsFileName) {
    const IdentifierCase cases[] = {
        {"-f c -m g4 -n ship x.bmp", 0, "ship"},
        {"-f c -n ship x.bmp", 1, "ship_g4"},
        {"-f asm -m bw -n ship --mask x.bmp", 1, "ship_mask"},
        {"-f c -m g4 -n ship x.bmp y.bmp", 0, "y_g4"},  // several inputs: each keeps its own
        {"-f c -d out art/My-Ship.bmp", 2, "My_Ship_g8"},
        {"-f asm -m bw -o ld.asm x.bmp", 0, "pic_ld"},
        {"-f asm --asm-style motorola -m bw -o ld.asm x.bmp", 0, "ld"},
        {"-f c -m g8 -o - -", 0, "stdin_g8"},
        {"-f c -m bw -o - 1up.bmp", 0, "pic_1up_bw"},
    };
    for (const IdentifierCase& c : cases) {
        const CliOptions options = OptionsOf(c.commandLine);
        const QString input = options.inputs.last();
        const std::vector<PlannedOutput> outputs = PlanOutputs(options, input);
        ASSERT_LT(std::size_t(c.output), outputs.size()) << c.commandLine;
        EXPECT_EQ(IdentifierFor(options, input, outputs[c.output]), c.identifier) << c.commandLine;
    }
}

TEST(OutputPlan, OnlyNamedInputsWrittenPlainlyAsBinFilesMayStream) {
    const std::pair<const char*, bool> cases[] = {
        {"x.bmp", true},
        {"-m g4 -o out.bin x.bmp", true},
        {"-f c x.bmp", false},
        {"-", false},
        {"--preview x.bmp", false},
        {"-m bw -o - x.bmp", false},
        {"--invert x.bmp", false},
        {"--fit 8x8 x.bmp", false},
        {"--gray luma --gamma 2.2 --levels nearest x.bmp", true},
        {"--gamma 2.2 --invert x.bmp", false},
    };
    for (const auto& [commandLine, streams] : cases) {
        const CliOptions options = OptionsOf(commandLine);
        const QString input = options.inputs.last();
        EXPECT_EQ(MayStream(options, input, PlanOutputs(options, input)), streams) << commandLine;
    }
}

}  // namespace
