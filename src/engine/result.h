#pragma once

#include <string>
#include <type_traits>
#include <utility>
#include <variant>

// The one way the engine and the settings layer report a failure: a value that holds
// either what was asked for or why not. A failure is made with fail(), so that a result
// whose value and failure are both text (a task id or the reason) never mixes them up.
namespace morvesk {

template <class E>
struct Failed {
    E error;
};

template <class E>
Failed<std::decay_t<E>> fail(E&& error)
{
    return {std::forward<E>(error)};
}

inline Failed<std::string> fail(const char* text)
{
    return {std::string(text)};
}

template <class T = void, class E = std::string>
class [[nodiscard]] Result {
public:
    template <class U = T>
        requires std::is_constructible_v<T, U&&> && (!std::is_same_v<std::decay_t<U>, Result>)
    Result(U&& value) : held_(std::in_place_index<0>, std::forward<U>(value))
    {
    }
    template <class F>
        requires std::is_constructible_v<E, F&&>
    Result(Failed<F> failure) : held_(std::in_place_index<1>, std::move(failure.error))
    {
    }

    bool ok() const { return held_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { return std::get<0>(held_); }
    const T& value() const& { return std::get<0>(held_); }
    T&& value() && { return std::get<0>(std::move(held_)); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T&& operator*() && { return std::move(*this).value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    const E& error() const { return std::get<1>(held_); }

private:
    std::variant<T, E> held_;
};

// Success carries nothing: a default-made result is a success.
template <class E>
class [[nodiscard]] Result<void, E> {
public:
    Result() = default;
    template <class F>
        requires std::is_constructible_v<E, F&&>
    Result(Failed<F> failure) : failure_(std::move(failure.error)), failed_(true)
    {
    }

    bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }
    const E& error() const { return failure_; }

private:
    E failure_{};
    bool failed_ = false;
};

using Status = Result<void>;

}  // namespace morvesk
