/*
 * Turns the chunks of an encoded body into plain bytes and hands them to a sink as they are
 * produced, so the whole body is never held here. Create picks the decoder from the content
 * encoding; Feed then takes the chunks in order, with the zlib state carried from one call to the
 * next. Feed cannot tell a cut-off body from one still arriving, so Complete has to be asked after
 * the last chunk.
 */
#include "online/bodydecoder.h"

#include <strings.h>
#include <zlib.h>

#include <cstring>

namespace {

std::string Trimmed(const std::string& text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && (text[begin] == ' ' || text[begin] == '\t')) ++begin;
    while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
    return text.substr(begin, end - begin);
}

class IdentityDecoder : public BodyDecoder {
public:
    // An empty chunk succeeds without reaching the sink.
    bool Feed(const void* data, size_t size, const Sink& sink, std::string& error) override {
        if (size == 0 || sink(data, size)) return true;
        error = "the body was refused";
        return false;
    }
    // Plain bytes carry no end mark, so a shortened body cannot be noticed here.
    bool Complete() const override { return true; }
};

class InflateDecoder : public BodyDecoder {
public:
    // 15 + 32: zlib or gzip, told apart by the header; "deflate" may also come raw.
    explicit InflateDecoder(bool deflate) : m_deflate(deflate) { m_ready = inflateInit2(&m_stream, 15 + 32) == Z_OK; }
    ~InflateDecoder() override {
        if (m_ready) inflateEnd(&m_stream);
    }

    // After a false return the rest of the chunk is lost, so decoding cannot go on. Output from
    // earlier passes has already reached the sink.
    bool Feed(const void* data, size_t size, const Sink& sink, std::string& error) override {
        if (!m_ready) {
            error = "the decoder could not start";
            return false;
        }
        const auto* input = static_cast<const unsigned char*>(data);
        // The format is settled once, on the first chunk with data; later chunks start mid-stream
        // and have no header to look at. The usual header 0x78 0x9C passes: the low four bits are
        // 8, and 0x789C is 30876, or 31 * 996.
        if (m_deflate && !m_decided && size > 0) {
            m_decided = true;
            // A zlib header has a method of 8 and a check that divides by 31; anything else
            // is a raw deflate stream.
            const bool zlibHeader = size >= 2 && (input[0] & 0x0F) == 8 && ((input[0] << 8) | input[1]) % 31 == 0;
            if (!zlibHeader) {
                inflateEnd(&m_stream);
                // Negative window bits tell zlib to expect no header. If this fails, m_ready is
                // false and the destructor does not end the stream a second time.
                m_ready = inflateInit2(&m_stream, -15) == Z_OK;
                if (!m_ready) return false;
            }
        }
        // Bytes after the end of the stream are ignored, as browsers do.
        if (m_done || size == 0) return true;
        // zlib counts its input in 32 bits, so a larger size would be cut by the cast below.
        if (size > 0xFFFFFFFFu) {
            error = "a chunk of the body is too large";
            return false;
        }
        m_stream.next_in = const_cast<unsigned char*>(input);
        m_stream.avail_in = uInt(size);
        unsigned char out[65536];
        bool more = true;
        while (more && !m_done) {
            m_stream.next_out = out;
            m_stream.avail_out = sizeof out;
            const int result = inflate(&m_stream, Z_NO_FLUSH);
            const size_t produced = sizeof out - m_stream.avail_out;
            if (result == Z_STREAM_END) {
                // The loop ends after this pass, but the bytes it produced still go to the sink
                // below.
                m_done = true;
            } else if (result == Z_BUF_ERROR && m_stream.avail_in == 0) {
                // Everything given was consumed; the rest of the stream is still to come.
            } else if (result != Z_OK) {
                error = "the compressed body is damaged";
                return false;
            }
            if (produced && !sink(out, produced)) {
                error = "the body was refused";
                return false;
            }
            // A full output buffer may mean that zlib holds more, even with all input consumed. A
            // chunk that inflates to 150000 bytes takes passes of 65536, 65536 and 18928.
            more = m_stream.avail_in > 0 || produced == sizeof out;
        }
        return true;
    }
    bool Complete() const override { return m_done; }

private:
    z_stream m_stream{};
    bool m_ready = false;
    bool m_deflate = false;
    bool m_decided = false;
    bool m_done = false;
};

}  // namespace

// Names match in any letter case, but only as a whole: a list such as "gzip, deflate" gives null
// with the error set.
std::unique_ptr<BodyDecoder> BodyDecoder::Create(const std::string& contentEncoding, std::string& error) {
    const std::string encoding = Trimmed(contentEncoding);
    if (encoding.empty() || strcasecmp(encoding.c_str(), "identity") == 0) return std::make_unique<IdentityDecoder>();
    if (strcasecmp(encoding.c_str(), "gzip") == 0 || strcasecmp(encoding.c_str(), "x-gzip") == 0)
        return std::make_unique<InflateDecoder>(false);
    if (strcasecmp(encoding.c_str(), "deflate") == 0) return std::make_unique<InflateDecoder>(true);
    error = "the content encoding \"" + encoding + "\" is not supported";
    return nullptr;
}
