// Event handler slots. A handler is shared by every control it is copied to: the thousands of
// tokens on a board all carry the few handlers of the palette tokens they were made from, and a
// shared handler costs each of them one pointer pair instead of a copy of its own.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

template <class Signature> class TEvent;

template <class Result, class... Args> class TEvent<Result(Args...)> {
public:
    TEvent() = default;
    TEvent(std::nullptr_t) {}
    template <class Handler,
              class = std::enable_if_t<!std::is_same_v<std::decay_t<Handler>, TEvent> &&
                                       std::is_invocable_r_v<Result, Handler&, Args...>>>
    TEvent(Handler&& handler) {
        std::function<Result(Args...)> function(std::forward<Handler>(handler));
        if (function)
            FHandler = std::make_shared<const std::function<Result(Args...)>>(std::move(function));
    }

    explicit operator bool() const { return FHandler != nullptr; }
    Result operator()(Args... args) const { return (*FHandler)(std::forward<Args>(args)...); }

private:
    std::shared_ptr<const std::function<Result(Args...)>> FHandler;
};
