#pragma once

#include <exception>
#include <stdexcept>
#include <string>

namespace velquin {

// Base of every error the project throws. Each component derives one error type that carries
// an enum class of cases with their payloads; what() is a developer-facing description, and
// userMessage() the sentence a person is shown.
class VelquinError : public std::runtime_error {
public:
    explicit VelquinError(const std::string &description) : std::runtime_error(description) {}

    // The user-facing sentence. Errors whose what() already is one keep this default.
    virtual std::string userMessage() const { return what(); }
};

// The sentence to show a person for any caught error: a project error's own sentence, what()
// for anything else.
inline std::string userMessage(const std::exception &error)
{
    if (const auto *own = dynamic_cast<const VelquinError *>(&error))
        return own->userMessage();
    return error.what();
}

} // namespace velquin
