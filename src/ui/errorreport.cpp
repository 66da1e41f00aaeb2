#include "ui/errorreport.h"

#include <QApplication>
#include <QWidget>
#include <cstdlib>
#include <memory>
#include <typeinfo>

#include "platform/errors/exceptions.h"
#include "ui/modalboxes.h"

#if __has_include(<cxxabi.h>)
#include <cxxabi.h>
#define PENUMBRIX_HAVE_CXXABI 1
#endif

namespace {

// The class of the exception being handled, as written in the source.
QString CurrentExceptionClass() {
#ifdef PENUMBRIX_HAVE_CXXABI
    if (const std::type_info* type = abi::__cxa_current_exception_type()) {
        int status = 0;
        const std::unique_ptr<char, void (*)(void*)> name(
            abi::__cxa_demangle(type->name(), nullptr, nullptr, &status), std::free);
        return QString::fromUtf8(status == 0 && name ? name.get() : type->name());
    }
#endif
    return MessageText(Message::UnknownExceptionClass);
}

}  // namespace

QString LastResortText(std::exception_ptr error) {
    QString className;
    QString message;
    try {
        std::rethrow_exception(error);
    } catch (const Exception& e) {
        className = CurrentExceptionClass();
        message = e.message();
    } catch (const std::exception& e) {
        className = CurrentExceptionClass();
        message = QString::fromLocal8Bit(e.what());
    } catch (...) {
        className = CurrentExceptionClass();
    }
    return message.isEmpty() ? MessageText(Message::LastResortWithoutMessage, className)
                             : MessageText(Message::LastResortWithMessage, className, message);
}

void ReportLastResort(std::exception_ptr error) noexcept {
    ShowCriticalBox(MessageText(Message::LastResortCaption), LastResortText(error));
}

void ReportError(std::exception_ptr error) noexcept {
    // A pressed button or a drag must not go on behind the box.
    if (QWidget* grabber = QWidget::mouseGrabber()) {
        grabber->releaseMouse();
    }
    try {
        std::rethrow_exception(error);
    } catch (const EAbort&) {
        // Ends a command silently.
    } catch (const Exception& e) {
        ShowCriticalBox(QApplication::applicationDisplayName(), WithFullStop(e.message()));
    } catch (...) {
        ReportLastResort(std::current_exception());
    }
}
