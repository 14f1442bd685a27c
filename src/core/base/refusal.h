// Refusals: how a command hands back that it declined its work.
//
// A command declines when the user can act on the reason: the start point lies outside the
// layer, the search found nothing, the exposures differ in size, the document is busy. Nothing
// has changed then, and the message says why in the user's words. Faults of the program, of a
// file or of the machine are errors (errors.h) and are raised instead; warnings about work that
// goes on (a radius over the layer's edge) are the host's messages.
//
// A refusal travels back in the command's result: Refusable<T> for a command that returns a
// value, std::optional<Refusal> for one that only does its work (empty when it did). The window
// shows its message in a box unless the command's own log already says it (a connect narrates
// its steps, the refusal among them), and the command line prints the message and fails.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace fringel {

struct Refusal {
    std::string message;
    bool logged = false; // the command's log already holds the message
};

// The result of a command that may be refused: its value, or the refusal.
template <typename T> class Refusable {
public:
    Refusable(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Refusable(Refusal refusal) : state_(std::in_place_index<1>, std::move(refusal)) {}

    bool refused() const { return state_.index() == 1; }
    explicit operator bool() const { return !refused(); }
    // The value; only when not refused.
    const T& operator*() const { return std::get<0>(state_); }
    T& operator*() { return std::get<0>(state_); }
    const T* operator->() const { return &std::get<0>(state_); }
    T* operator->() { return &std::get<0>(state_); }
    // The refusal; only when refused.
    const Refusal& refusal() const { return std::get<1>(state_); }

private:
    std::variant<T, Refusal> state_;
};

} // namespace fringel
