#include "platform/files/filenames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

constexpr char16_t kKeptByteBase = 0xDC00;

// The length of the valid UTF-8 sequence at `at` and its code point, or 0 when the bytes
// there are not one (overlong forms, surrogates and values past U+10FFFF included).
int Utf8Sequence(const QByteArray& bytes, qsizetype at, char32_t* code) {
    const auto byte = [&](qsizetype i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned lead = byte(at);
    int length;
    char32_t value;
    char32_t least;
    if (lead < 0x80) {
        *code = lead;
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, value = lead & 0x1F, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, value = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, value = lead & 0x07, least = 0x10000;
    } else {
        return 0;
    }
    if (at + length > bytes.size()) {
        return 0;
    }
    for (int i = 1; i < length; ++i) {
        const unsigned next = byte(at + i);
        if ((next & 0xC0) != 0x80) {
            return 0;
        }
        value = (value << 6) | (next & 0x3F);
    }
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        return 0;
    }
    *code = value;
    return length;
}

}  // namespace

QString DecodeFileName(const QByteArray& bytes) {
    QString name;
    name.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size();) {
        char32_t code = 0;
        const int length = Utf8Sequence(bytes, i, &code);
        if (length == 0) {
            name += QChar(char16_t(kKeptByteBase + static_cast<unsigned char>(bytes[i])));
            ++i;
            continue;
        }
        name += QString::fromUcs4(&code, 1);
        i += length;
    }
    return name;
}

QByteArray EncodeFileName(const QString& name) {
    QByteArray bytes;
    bytes.reserve(name.size());
    qsizetype start = 0;  // of the run of text not yet encoded
    const auto flush = [&](qsizetype end) { bytes += name.mid(start, end - start).toUtf8(); };
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t unit = name[i].unicode();
        if (QChar::isHighSurrogate(unit) && i + 1 < name.size() && name[i + 1].isLowSurrogate()) {
            ++i;  // a pair: a character of its own
            continue;
        }
        // Only bytes that cannot start or continue valid UTF-8 are ever kept this way.
        if (unit >= kKeptByteBase + 0x80 && unit <= kKeptByteBase + 0xFF) {
            flush(i);
            bytes += char(unit - kKeptByteBase);
            start = i + 1;
        }
    }
    flush(name.size());
    return bytes;
}

QString ProgramFile(const QString& name, const QString& installed, ProgramFileKind kind) {
    const QDir folder = QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).dir();
    for (const QString& candidate :
         {folder.filePath(name), folder.filePath(installed + '/' + name)}) {
        const QFileInfo info(candidate);
        if (info.isFile() && (kind == ProgramFileKind::Any || info.isExecutable())) {
            return QDir::cleanPath(info.absoluteFilePath());
        }
    }
    return QString();
}
