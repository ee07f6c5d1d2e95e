// Reading a command's arguments by key and type.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace tavio {

// The value under key when args is an object and the value is a JSON string.
std::optional<std::string> string_arg(const nlohmann::json& args, std::string_view key);

// The value under key when it is a JSON integer from 0 to 2^64-1, written
// without fraction or exponent.
std::optional<std::uint64_t> u64_arg(const nlohmann::json& args, std::string_view key);

// The refusal text for a missing or mistyped argument.
std::string arg_error(std::string_view command, std::string_view key, std::string_view expected);

}  // namespace tavio
