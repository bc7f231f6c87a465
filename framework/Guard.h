// The one way into this program's code from Qt.
//
// Qt does not carry exceptions through its event loop: an exception unwinding through Qt's
// frames skips Qt's own clean-up or ends the process. So every handler that Qt calls (slots,
// event overrides, creation hooks) runs inside Guard, which hands any exception to the
// application object's exception handling and returns normally. TApplication::notify uses the
// same Guard as a last line of defence for code that forgot.
#pragma once

#include <QObject>

#include <concepts>
#include <exception>
#include <functional>
#include <type_traits>
#include <utility>

namespace framework {

// Hands the exception to the application's handler (TApplication::HandleException); without an
// application object it is written to the diagnostic output. Never throws.
void PassToApplication(std::exception_ptr error) noexcept;

template <std::invocable Handler>
void Guard(Handler&& handler) noexcept {
    try {
        std::invoke(std::forward<Handler>(handler));
    } catch (...) {
        PassToApplication(std::current_exception());
    }
}

namespace detail {

// A slot wrapped in Guard. Its call operator accepts exactly the argument lists the slot
// accepts, so Qt drops surplus signal arguments the way it does for a bare slot.
template <typename Receiver, typename Slot>
struct TGuardedSlot {
    Receiver* receiver;
    Slot slot;

    template <typename... Arguments>
        requires std::invocable<Slot, Receiver*, Arguments...> || std::invocable<Slot, Arguments...>
    void operator()(Arguments&&... arguments) const {
        Guard([&] {
            if constexpr (std::is_member_function_pointer_v<Slot>) {
                std::invoke(slot, receiver, std::forward<Arguments>(arguments)...);
            } else {
                std::invoke(slot, std::forward<Arguments>(arguments)...);
            }
        });
    }
};

}  // namespace detail

// QObject::connect whose slot runs inside Guard. The slot is a member function of receiver or
// any callable; the connection ends when either object is destroyed, as with QObject::connect.
template <typename Sender, typename Signal, typename Receiver, typename Slot>
    requires std::derived_from<Receiver, QObject>
QMetaObject::Connection Connect(const Sender* sender, Signal signal, Receiver* receiver, Slot slot) {
    return QObject::connect(sender, signal, receiver,
                            detail::TGuardedSlot<Receiver, Slot>{receiver, std::move(slot)});
}

}  // namespace framework
