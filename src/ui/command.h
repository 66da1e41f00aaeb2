// Commands: every menu item, tool button, shortcut and selector change runs its handler
// through RunCommand, so whatever the handler raises ends at the error report and never
// unwinds through Qt's event dispatch.
#pragma once

#include <QObject>
#include <exception>
#include <utility>

#include "ui/errorreport.h"

template <typename Handler>
void RunCommand(Handler&& handler) noexcept {
    try {
        std::forward<Handler>(handler)();
    } catch (...) {
        ReportError(std::current_exception());
    }
}

// Connects a signal to a form's handler, which takes the object that sent it.
template <typename Sender, typename Signal, typename Form>
QMetaObject::Connection ConnectCommand(Sender* sender, Signal signal, Form* form,
                                       void (Form::*handler)(QObject*)) {
    return QObject::connect(sender, signal, form, [sender, form, handler] {
        RunCommand([&] { (form->*handler)(sender); });
    });
}
