// The converter's whole-picture work, loaded from its module beside the program or where the
// installation puts it (wholepictures.h); never from a path that the environment names.
#include <dlfcn.h>

#include <cerrno>
#include <system_error>

#include "cli/messages.h"
#include "cli/wholepictures.h"
#include "platform/errors/exceptions.h"
#include "platform/files/filenames.h"

namespace {

constexpr char kModuleName[] = "penumbrix-pictures.so";

struct LoadedModule {
    const WholePictures* functions = nullptr;
    QString failure;  // why it could not be loaded
};

LoadedModule Load() {
    const QString path =
        ProgramFile(QLatin1String(kModuleName), QStringLiteral(PENUMBRIX_MODULE_FROM_BINDIR),
                    ProgramFileKind::Any);
    if (path.isEmpty()) {
        return {nullptr, CannotLoadModuleText(
                             QLatin1String(kModuleName),
                             QString::fromStdString(std::system_category().message(ENOENT)))};
    }
    // Loaded for good: its code runs until the program ends.
    void* module = ::dlopen(EncodeFileName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        return {nullptr, CannotLoadModuleText(path, QString::fromLocal8Bit(::dlerror()))};
    }
    using Entry = const WholePictures* (*)();
    const auto entry = reinterpret_cast<Entry>(::dlsym(module, "penumbrix_whole_pictures"));
    if (entry == nullptr) {
        return {nullptr, CannotLoadModuleText(path, QString::fromLocal8Bit(::dlerror()))};
    }
    return {entry(), QString()};
}

}  // namespace

const WholePictures& TheWholePictures() {
    static const LoadedModule loaded = Load();
    if (loaded.functions == nullptr) {
        throw Exception(loaded.failure);
    }
    return *loaded.functions;
}
