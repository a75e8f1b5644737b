#pragma once

#include <cstddef>
#include <simdjson.h>
#include <vector>

// A simdjson on-demand parser and a copy of the body with room after it,
// kept between reads on one thread so that the next document costs no
// allocation. A parser holds about six bytes for each byte of the largest
// document it has read; past `alwaysKept` bytes, and four times the document
// at hand, both are let go, so one huge reply is not held for the rest of
// the run. Each reader keeps its own, thread_local.
class JsonWorkspace
{
public:
    // `padding`: the room simdjson may read past the end of the body.
    JsonWorkspace(std::size_t alwaysKept, std::size_t padding);

    // The body as the parser reads it: in place where it has `padding` bytes
    // after it (`roomAfter`), else copied into the kept buffer.
    simdjson::padded_string_view prepare(const char *data, std::size_t size,
                                         std::size_t roomAfter = 0);

    simdjson::ondemand::parser &parser() { return m_parser; }

private:
    std::size_t m_alwaysKept;
    std::size_t m_padding;
    simdjson::ondemand::parser m_parser;
    std::vector<char> m_copy;
};
