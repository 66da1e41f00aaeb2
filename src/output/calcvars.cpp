#include "output/calcvars.h"

#include "output/outputnames.h"
#include "platform/errors/exceptions.h"

namespace {

constexpr char kPic68kTag = char(0xDF);
constexpr char kPic68kType = 0x10;
constexpr char kFolder68kType = 0x1F;
constexpr char kArchived68k = 3;  // the attribute link software writes; 2 reads as archived too
constexpr int k68kHeaderSize = 0x3C;
constexpr int k68kEntrySize = 16;
constexpr int k68kCommentSize = 40;

constexpr char kPic83Type = 0x07;
constexpr char kArchived83 = char(0x80);
constexpr int k83CommentSize = 42;
constexpr int k83EntryHeader = 0x0D;  // the bytes from the data length to the data's own

struct CalculatorFacts {
    Calculator calculator;
    const char* signature;  // 8 bytes
    const char* single;
    const char* group;
};

constexpr CalculatorFacts kFacts[] = {
    {Calculator::Ti89, "**TI89**", ".89i", ".89g"},
    {Calculator::Ti92Plus, "**TI92P*", ".9xi", ".9xg"},
    {Calculator::V200, "**V200**", ".v2i", ".v2g"},
    {Calculator::Ti83Plus, "**TI83F*", ".8xi", ".8xg"},
    {Calculator::Ti84PlusCse, "**TI83F*", ".8ci", ".8ci"},
    {Calculator::Ti84PlusCe, "**TI83F*", ".8ca", ".8ca"},
};

constexpr int kImageType = 0x1A;
constexpr int kColourVersion = 0x0A;
constexpr char kImageToken = 0x3C;

// The TI-84 Plus C SE's grays: colour number and 5-bit red (= blue, green twice that).
struct OsGray {
    int colour;
    int red5;
};
constexpr OsGray kOsGrays[] = {{3, 0}, {15, 10}, {14, 17}, {13, 24}, {12, 28}, {11, 31}};

// A variable's number 1 .. 9, 0 as the second byte of its name token.
char TokenIndex(int number) {
    return char(number == 0 ? 9 : number - 1);
}

const CalculatorFacts& FactsOf(Calculator calculator) {
    for (const CalculatorFacts& facts : kFacts) {
        if (facts.calculator == calculator) {
            return facts;
        }
    }
    return kFacts[0];
}

void AppendLe16(QByteArray& out, int value) {
    out += char(value & 0xFF);
    out += char((value >> 8) & 0xFF);
}

void AppendBe16(QByteArray& out, int value) {
    out += char((value >> 8) & 0xFF);
    out += char(value & 0xFF);
}

void AppendLe32(QByteArray& out, quint32 value) {
    AppendLe16(out, int(value & 0xFFFF));
    AppendLe16(out, int(value >> 16));
}

// `text` in a field of `size` bytes: cut, or filled with zero bytes.
void AppendField(QByteArray& out, QByteArrayView text, int size) {
    const QByteArrayView cut = text.first(qMin<qsizetype>(text.size(), size));
    out += cut;
    out += QByteArray(size - cut.size(), '\0');
}

void Append68kEntry(QByteArray& out, quint32 offset, QByteArrayView name, char type, char attribute,
                    int count) {
    AppendLe32(out, offset);
    AppendField(out, name, 8);
    out += type;
    out += attribute;
    AppendLe16(out, count);  // a folder's entry counts its variables; a variable's is 0
}

QByteArray File68k(const CalcFileHeader& header, const std::vector<CalcVariable>& variables,
                   bool group) {
    QByteArray out(FactsOf(header.calculator).signature);
    out += QByteArray("\x01\x00", 2);
    AppendField(out, header.folder, 8);
    AppendField(out, header.comment, k68kCommentSize);
    const int entries = int(variables.size()) + (group ? 1 : 0);
    AppendLe16(out, entries);
    // Each variable's data: 4 zero bytes, the variable, its checksum.
    quint32 offset = k68kHeaderSize + k68kEntrySize * entries + 6;
    if (group) {
        Append68kEntry(out, offset, header.folder, kFolder68kType, 0, int(variables.size()));
    }
    for (const CalcVariable& variable : variables) {
        Append68kEntry(out, offset, variable.name,
                       variable.type ? char(variable.type) : kPic68kType,
                       header.archive ? kArchived68k : char(0), 0);
        offset += 4 + variable.data.size() + 2;
    }
    AppendLe32(out, offset);
    out += QByteArray("\xA5\x5A", 2);
    for (const CalcVariable& variable : variables) {
        out += QByteArray(4, '\0');
        out += variable.data;
        AppendLe16(out, CalcChecksum(variable.data));
    }
    return out;
}

QByteArray File83(const CalcFileHeader& header, const std::vector<CalcVariable>& variables) {
    QByteArray section;
    for (const CalcVariable& variable : variables) {
        AppendLe16(section, k83EntryHeader);
        AppendLe16(section, int(variable.data.size()));
        section += variable.type ? char(variable.type) : kPic83Type;
        AppendField(section, variable.name, 8);
        section += char(variable.version);
        section += header.archive ? kArchived83 : '\0';
        AppendLe16(section, int(variable.data.size()));
        section += variable.data;
    }
    QByteArray out(FactsOf(header.calculator).signature);
    out += QByteArray("\x1A\x0A\x00", 3);
    AppendField(out, header.comment, k83CommentSize);
    AppendLe16(out, int(section.size()));
    out += section;
    AppendLe16(out, CalcChecksum(section));
    return out;
}

constexpr int kNameLength = 8;

int PlanesOf(TGrayMode mode) {
    return LevelTableOf(mode)->planes;
}

// The gray of each ink of a mode: ink 0 is the last level, white.
std::vector<int> InkGrays(TGrayMode mode) {
    const LevelTable& levels = *LevelTableOf(mode);
    std::vector<int> grays;
    for (int ink = 0; ink < levels.levels(); ++ink) {
        grays.push_back(int(levels.colors[levels.levels() - 1 - ink] & 0xFF));
    }
    return grays;
}

void RequireSize(Calculator calculator, int width, int height) {
    const CalcPictureSize size = RequiredSize(calculator);
    if (size.width > 0 && (width != size.width || height != size.height)) {
        throw Exception(QStringLiteral("The calculator's picture is %1 x %2 pixels; this one is "
                                       "%3 x %4: make it %1 x %2 first.")
                            .arg(size.width)
                            .arg(size.height)
                            .arg(width)
                            .arg(height));
    }
}

}  // namespace

bool IsTi68k(Calculator calculator) {
    return calculator == Calculator::Ti89 || calculator == Calculator::Ti92Plus ||
           calculator == Calculator::V200;
}

bool IsColour(Calculator calculator) {
    return calculator == Calculator::Ti84PlusCse || calculator == Calculator::Ti84PlusCe;
}

CalcPictureSize RequiredSize(Calculator calculator) {
    switch (calculator) {
        case Calculator::Ti83Plus:
            return {kTi83PicWidth, kTi83PicHeight};
        case Calculator::Ti84PlusCse:
            return {kCsePicWidth, kCsePicHeight};
        case Calculator::Ti84PlusCe:
            return {kCeImageWidth, kCeImageHeight};
        default:
            return {};
    }
}

int ColourOfGray(int gray) {
    // Compared in 31sts of 255, the OS's grays being 5-bit values.
    const OsGray* nearest = &kOsGrays[0];
    for (const OsGray& g : kOsGrays) {
        if (qAbs(gray * 31 - g.red5 * 255) < qAbs(gray * 31 - nearest->red5 * 255)) {
            nearest = &g;
        }
    }
    return nearest->colour;
}

CalcVariable ColourPicture(Calculator calculator, QByteArrayView grays, int number) {
    const auto gray = [&grays](int x, int y, int width) {
        const qsizetype i = qsizetype(y) * width + x;
        return i < grays.size() ? static_cast<unsigned char>(grays[i]) : 255;
    };
    QByteArray data;
    if (calculator == Calculator::Ti84PlusCe) {
        constexpr int rowBytes = kCeImageWidth * 2 + 2;
        AppendLe16(data, 1 + kCeImageHeight * rowBytes);
        data += char(0x81);
        for (int y = kCeImageHeight - 1; y >= 0; --y) {  // bottom-up
            for (int x = 0; x < kCeImageWidth; ++x) {
                const int g = gray(x, y, kCeImageWidth);
                AppendLe16(data, (g >> 3) << 11 | (g >> 2) << 5 | g >> 3);
            }
            data += QByteArray(2, '\0');
        }
        return {QByteArray(1, kImageToken) + TokenIndex(number), data, kImageType, kColourVersion};
    }
    constexpr int rowBytes = (kCsePicWidth + 1) / 2;
    AppendLe16(data, rowBytes * kCsePicHeight);
    for (int y = 0; y < kCsePicHeight; ++y) {
        for (int x = 0; x < rowBytes * 2; x += 2) {
            const int right = x + 1 < kCsePicWidth ? ColourOfGray(gray(x + 1, y, kCsePicWidth)) : 0;
            data += char(ColourOfGray(gray(x, y, kCsePicWidth)) << 4 | right);
        }
    }
    return {Pic83Token(number), data, 0, kColourVersion};
}

QByteArray GraysOfBin(QByteArrayView bin, int planes, int width, int height,
                      const std::vector<int>& inkGrays) {
    const int rowBytes = (width + 7) / 8;
    const qsizetype planeSize = qsizetype(rowBytes) * height;
    QByteArray grays(qsizetype(width) * height, '\0');
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            int ink = 0;
            for (int k = 0; k < planes; ++k) {
                const qsizetype i = k * planeSize + qsizetype(y) * rowBytes + x / 8;
                const bool bit =
                    i < bin.size() && (static_cast<unsigned char>(bin[i]) >> (7 - x % 8)) & 1;
                ink |= int(bit) << k;
            }
            grays[qsizetype(y) * width + x] = char(inkGrays.at(ink));
        }
    }
    return grays;
}

QString CalcExtension(Calculator calculator, bool group) {
    const CalculatorFacts& facts = FactsOf(calculator);
    return QLatin1String(group ? facts.group : facts.single);
}

QByteArray Pic68k(QByteArrayView plane, int width, int height) {
    const int rowBytes = (width + 7) / 8;
    const int size = rowBytes * height;
    QByteArray out;
    out.reserve(size + 7);
    AppendBe16(out, 4 + size + 1);
    AppendBe16(out, height);
    AppendBe16(out, width);
    AppendField(out, plane, size);
    out += kPic68kTag;
    return out;
}

QByteArray Pic83(QByteArrayView plane) {
    constexpr int size = kTi83PicWidth / 8 * kTi83PicHeight;
    QByteArray out;
    AppendLe16(out, size);
    AppendField(out, plane, size);
    return out;
}

QByteArray Pic83Token(int number) {
    return QByteArray("\x60", 1) + TokenIndex(number);
}

QByteArray CalcVariableFile(const CalcFileHeader& header,
                            const std::vector<CalcVariable>& variables, bool group) {
    if (IsTi68k(header.calculator)) {
        return File68k(header, variables, group || variables.size() > 1);
    }
    return File83(header, variables);
}

std::optional<QString> Calc68kNameRefusal(const QString& name, int maxLength) {
    bool valid = !name.isEmpty() && name.size() <= maxLength && name[0] >= QLatin1Char('a') &&
                 name[0] <= QLatin1Char('z');
    for (QChar c : name) {
        valid =
            valid && ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                      (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('_'));
    }
    if (valid) {
        return std::nullopt;
    }
    return QStringLiteral(
               "Invalid calculator name '%1': use at most %2 characters, lower-case ASCII "
               "letters, digits and underscores, a letter first.")
        .arg(name)
        .arg(maxLength);
}

QByteArray PlaneSuffix(int plane, int planes) {
    if (planes <= 1) {
        return QByteArray();
    }
    if (planes == 2) {
        return plane == 0 ? "l" : "d";
    }
    return QByteArray::number(plane);
}

int PicsFrom(int firstPic) {
    return firstPic == 0 ? 1 : 11 - firstPic;
}

std::vector<CalcVariable> PlaneVariables(Calculator calculator, const PlaneNaming& naming,
                                         QByteArrayView bin, int planes, int width, int height) {
    const qsizetype planeSize = qsizetype((width + 7) / 8) * height;
    std::vector<CalcVariable> variables;
    for (int k = 0; k < planes; ++k) {
        const qsizetype start = qMin(bin.size(), k * planeSize);
        const QByteArrayView plane = bin.sliced(start, qMin(planeSize, bin.size() - start));
        if (IsTi68k(calculator)) {
            variables.push_back(
                {naming.name + PlaneSuffix(k, planes), Pic68k(plane, width, height)});
        } else {
            variables.push_back({Pic83Token((naming.firstPic + k) % 10), Pic83(plane)});
        }
    }
    return variables;
}

int CalcChecksum(QByteArrayView bytes) {
    quint16 sum = 0;
    for (char b : bytes) {
        sum += static_cast<unsigned char>(b);
    }
    return sum;
}

QByteArray CalcNameOf(const QString& fileName, int planes) {
    QByteArray name;
    for (QChar c : NameWithoutExtension(fileName).toLower()) {
        if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
            (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('_')) {
            name += char(c.unicode());
        }
    }
    if (name.isEmpty() || name[0] < 'a' || name[0] > 'z') {
        name.prepend('p');
    }
    return name.left(kNameLength - PlaneSuffix(0, planes).size());
}

std::vector<QByteArray> RenditionCalcFiles(const CalcTarget& target, TGrayMode mode,
                                           QByteArrayView bin, int width, int height, bool single) {
    const Calculator calculator = target.header.calculator;
    RequireSize(calculator, width, height);
    const std::vector<CalcVariable> variables =
        IsColour(calculator)
            ? std::vector<CalcVariable>{ColourPicture(
                  calculator, GraysOfBin(bin, PlanesOf(mode), width, height, InkGrays(mode)),
                  target.naming.firstPic)}
            : PlaneVariables(calculator, target.naming, bin, PlanesOf(mode), width, height);
    if (!single) {
        return {CalcVariableFile(target.header, variables, variables.size() > 1)};
    }
    std::vector<QByteArray> files;
    for (const CalcVariable& variable : variables) {
        files.push_back(CalcVariableFile(target.header, {variable}, false));
    }
    return files;
}
