#include "args.h"

namespace tavio {

namespace {
const nlohmann::json* member(const nlohmann::json& args, std::string_view key) {
  if (!args.is_object()) return nullptr;
  auto it = args.find(key);
  return it == args.end() ? nullptr : &*it;
}
}  // namespace

std::optional<std::string> string_arg(const nlohmann::json& args, std::string_view key) {
  const auto* v = member(args, key);
  if (!v || !v->is_string()) return std::nullopt;
  return v->get<std::string>();
}

std::optional<std::uint64_t> u64_arg(const nlohmann::json& args, std::string_view key) {
  const auto* v = member(args, key);
  if (!v) return std::nullopt;
  // The JSON reader keeps non-negative integers as unsigned; signed ones
  // ("-0" too), fractions, exponents and values beyond 64 bits are refused.
  if (!v->is_number_unsigned()) return std::nullopt;
  return v->get<std::uint64_t>();
}

std::string arg_error(std::string_view command, std::string_view key, std::string_view expected) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) +
         "`: expected " + std::string(expected);
}

}  // namespace tavio
