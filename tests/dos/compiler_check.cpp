// What the card's build needs of the compiler: -m16 with the headers the
// program logic includes.
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string_view>

constexpr std::string_view CHECK = "ok";
static_assert(sizeof(std::uint32_t) == 4 && CHECK.size() == 2);
