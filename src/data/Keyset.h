#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace data {

// The rowids of a record source's rows, one per origin table, in the engine's order, with an
// identity of each row's key values. Rows are addressed by their place, in constant time.
//
// Rows lie in fixed-size chunks, so that growing never copies what is there. Only the last
// chunk, where rows are added, holds plain rowids; a full chunk is packed: per table a base
// and a bit width wide enough for its rowids there, which for rowids that lie near one another
// (a table walked by rowid, or a small joined table) is a few bits a row instead of 64.
class Keyset {
public:
    Keyset() = default;
    Keyset(const Keyset&) = delete;
    Keyset& operator=(const Keyset&) = delete;

    // Rowids per row, and whether each row keeps an identity. Only before the first row.
    void setLayout(std::int64_t stride, bool identities);
    bool hasIdentities() const { return m_identities; }
    std::int64_t rows() const { return m_rows; }

    // The rowids of a row, one per table; valid until the next call on the keyset.
    const std::int64_t* row(std::int64_t row);
    std::int64_t key(std::int64_t row, std::int64_t table) const;
    // The identity of a row's key values when the keyset met it or last wrote it.
    std::uint32_t identity(std::int64_t row) const
    {
        return m_identities ? m_chunks[size_t(row / kChunkRows)].identities[size_t(row % kChunkRows)] : 0;
    }
    void setIdentity(std::int64_t row, std::uint32_t identity)
    {
        if (m_identities)
            m_chunks[size_t(row / kChunkRows)].identities[size_t(row % kChunkRows)] = identity;
    }
    // Room for one more row at the end: its rowids, to fill by the caller before the next call.
    // Inline: it runs for every row the engine lists.
    std::int64_t* append(std::uint32_t identity)
    {
        const std::int64_t at = m_rows & (kChunkRows - 1);
        if (at == 0)
            startChunk();
        if (m_identities)
            m_chunks.back().identities[size_t(at)] = identity;
        ++m_rows;
        return &m_tail[size_t(at * m_stride)];
    }

    // Bytes held for the rows.
    std::size_t bytes() const;

    static constexpr std::int64_t kChunkRows = 4096; // a power of two

private:
    // One table's rowids in a packed chunk: rowid of row r = base + r * slope + the field's
    // bits (unsigned, wrapping), the field at bit offset + r * rowBits.
    struct Field {
        std::uint64_t base = 0;
        std::uint64_t slope = 0; // 0, or 1 for rowids that rise one a row
        unsigned width = 0;
        unsigned offset = 0;
    };
    struct Chunk {
        std::unique_ptr<std::uint32_t[]> identities;
        // Packed: fields and bits; the last chunk keeps plain rowids in m_tail instead.
        std::unique_ptr<Field[]> fields;
        std::unique_ptr<std::uint64_t[]> bits;
        std::size_t words = 0;
        unsigned rowBits = 0;
    };
    void startChunk();
    void pack(Chunk& chunk);
    std::int64_t unpack(const Chunk& chunk, std::int64_t at, std::int64_t table) const;
    bool isTail(std::int64_t row) const { return row / kChunkRows == std::int64_t(m_chunks.size()) - 1; }

    std::int64_t m_stride = 1;
    bool m_identities = false;
    std::int64_t m_rows = 0;
    std::vector<Chunk> m_chunks;
    std::size_t m_packedBytes = 0;
    // The last chunk's rowids, kChunkRows * stride; pages not reached yet cost nothing resident.
    std::unique_ptr<std::int64_t[]> m_tail;
    std::vector<std::int64_t> m_decoded = std::vector<std::int64_t>(1); // a packed row's rowids, as row() hands them out
};

} // namespace data
