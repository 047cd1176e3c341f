#pragma once
// Checks a binary property list ("bplist00") before any parser sees it.
//
// A parser that copies every shared reference can be driven into exponential time and memory by
// a few hundred bytes (containers that refer to the same container many times over), and one
// that recurses can be driven off its stack by deep nesting. This check walks the container
// structure once, without building anything, and refuses a file whose trailer, offsets or
// references are out of range, whose objects overrun their space, whose containers contain
// themselves or nest too deep, or whose fully expanded tree would be far larger than the file, in
// nodes or in the bytes of its texts and data.

#include <cstddef>
#include <cstdint>
#include <string>

namespace projvault {

struct ContainerLimits
{
    std::size_t maxFileSize = std::size_t(128) << 20;
    unsigned maxDepth = 64;
};

struct ContainerFacts
{
    uint64_t objectCount = 0;
    uint64_t referenceCount = 0; // reference slots of every array and dictionary
    uint64_t expandedNodes = 0;  // nodes of the tree a copying parser builds from the top object
    uint64_t expandedBytes = 0;  // bytes of the texts and data in that tree
};

// True when the data passes; otherwise false with the reason in `reason`.
bool checkBinaryPlist(const uint8_t *data, std::size_t size, const ContainerLimits &limits,
                      ContainerFacts &facts, std::string &reason);

} // namespace projvault
