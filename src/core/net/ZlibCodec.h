#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// gzip / zlib / raw deflate: inflated by libdeflate (a whole body in one call),
// made by zlib. Inflating has a cap on what it may produce, so that a small
// hostile body cannot expand into gigabytes.
class ZlibCodec
{
public:
    ZlibCodec() = delete;

    enum class Format
    {
        Gzip,
        Zlib,
        RawDeflate
    };

    struct Inflated
    {
        std::optional<QByteArray> data;
        QString error; // set when data is empty
    };

    // Reads a gzip or zlib stream (several gzip members are read one after
    // the other); with `allowRawDeflate` a stream that is neither is read
    // again as raw deflate, as some servers send for "deflate".
    static Inflated inflate(const QByteArray &input, qint64 limit, bool allowRawDeflate);

    static QByteArray compress(const QByteArray &input, Format format, int level = 6);
};
