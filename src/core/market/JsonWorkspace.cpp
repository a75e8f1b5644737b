#include "market/JsonWorkspace.h"

#include <algorithm>
#include <cstring>

JsonWorkspace::JsonWorkspace(std::size_t alwaysKept, std::size_t padding)
    : m_alwaysKept(alwaysKept)
    , m_padding(std::max(padding, std::size_t(simdjson::SIMDJSON_PADDING)))
{}

simdjson::padded_string_view JsonWorkspace::prepare(const char *data, std::size_t size,
                                                    std::size_t roomAfter)
{
    const std::size_t kept = std::max(m_alwaysKept, 4 * size);
    if (m_parser.capacity() > kept) {
        m_parser = simdjson::ondemand::parser();
    }
    if (m_copy.capacity() > kept) {
        m_copy = std::vector<char>();
    }
    if (roomAfter >= m_padding) {
        return simdjson::padded_string_view(data, size, size + roomAfter);
    }
    m_copy.resize(size + m_padding);
    if (size > 0) {
        std::memcpy(m_copy.data(), data, size);
    }
    return simdjson::padded_string_view(m_copy.data(), size, m_copy.size());
}
