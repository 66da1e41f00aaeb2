#include "metafile/metafilerenderer.h"

#include <QtEndian>
#include <new>

#include "metafile/emfrenderer.h"
#include "metafile/wmfrenderer.h"
#include "platform/errors/exceptions.h"

namespace {

// An EMF file begins with its header record (type 1) and carries " EMF" at byte 40.
bool IsEmf(const QByteArray& data) {
    return data.size() >= 44 &&
           qFromLittleEndian<quint32>(reinterpret_cast<const uchar*>(data.constData())) == 1 &&
           data.mid(40, 4) == " EMF";
}

}  // namespace

QImage RenderMetafile(QByteArray& data, qint64 memoryLimit) {
    try {
        return IsEmf(data) ? RenderEmf(data, memoryLimit) : RenderWmf(data, memoryLimit);
    } catch (const std::bad_alloc&) {
        throw EOutOfResources();
    }
}
