#pragma once

#include <stdexcept>
#include <string>

namespace velquin {

// Base of every error the project throws. Each component derives one error type that carries
// an enum class of cases with their payloads; what() is a developer-facing description, and
// components that have a user-facing sentence offer it separately.
class VelquinError : public std::runtime_error {
public:
    explicit VelquinError(const std::string &description) : std::runtime_error(description) {}
};

} // namespace velquin
