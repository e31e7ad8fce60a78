// The FFmpeg side of the microphone recorder's MP3 files, built into the video module
// (libqvistor-video.so) beside the video encoder. It calls nothing of the engine: failures go
// back through the report function the engine hands to its entry.
#include "capture/audiofileencoder.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <system_error>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

namespace {

// The bit rates the MP3 encoder (LAME) takes, in kb/s: MPEG-1 (32,000 Hz and up), MPEG-2
// (16,000 to 24,000 Hz) and MPEG-2.5 below, where LAME stops at 64 kb/s. Asked for another, it
// would quietly write the nearest of these while the stream claimed the rate asked for.
constexpr int k_mpeg1Rates[] = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
constexpr int k_mpeg2Rates[] = {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
constexpr int k_mpeg25Rates[] = {8, 16, 24, 32, 40, 48, 56, 64};

// The table is in kb/s and `asked` in bits per second. The comparison is strict and the tables
// ascend, so a tie keeps the lower rate: 72,000 lies midway between 64 and 80 and gives 64,000.
template <size_t N>
int64_t Nearest(const int (&rates)[N], int64_t asked) {
    int64_t best = int64_t(rates[0]) * 1000;
    for (const int rate : rates)
        if (std::llabs(int64_t(rate) * 1000 - asked) < std::llabs(best - asked)) best = int64_t(rate) * 1000;
    return best;
}

// The sample rate picks the table first, so the same request can end differently: 128,000 stays as
// it is at 16,000 Hz but becomes 64,000 at 12,000 Hz.
int64_t NearestBitRate(int sampleRate, int64_t asked) {
    if (sampleRate >= 32000) return Nearest(k_mpeg1Rates, asked);
    if (sampleRate >= 16000) return Nearest(k_mpeg2Rates, asked);
    return Nearest(k_mpeg25Rates, asked);
}

}  // namespace

namespace {

// The calls go Open, AddSamples as often as needed, then Finish. A non-null m_format marks an open
// recording. Destroying or reopening the encoder before Finish drops the recording together with
// its temporary file.
class FfmpegAudioFileEncoder final : public AudioFileEncoder {
public:
    explicit FfmpegAudioFileEncoder(Report report) : m_report(report) {}
    ~FfmpegAudioFileEncoder() override { Discard(); }

    bool Open(const std::filesystem::path& target, const std::filesystem::path& temporary,
              const AudioFileSettings& settings) override;
    int GetFrameSize() const override { return m_codec ? m_frameSize : 0; }
    // The rate the encoder was opened with, which may differ from the one in the settings.
    int64_t GetBitRate() const override { return m_codec ? m_codec->bit_rate : 0; }
    bool AddSamples(const int16_t* samples, int count) override;
    // Counts samples accepted, including those still waiting for a full frame. The total survives
    // Finish and is reset by the next Open.
    int64_t GetSamplesAdded() const override { return m_samplesSent + int64_t(m_pending.size()); }
    int64_t GetPacketsWritten() const override { return m_packets; }
    bool Finish() override;
    bool IsOpen() const override { return m_format != nullptr; }

private:
    // Returns false in every case, so a failing step can report and return in one statement.
    bool Fail(const char* condition, const char* message) {
        if (m_report) m_report(condition, message);
        return false;
    }
    bool SendFrame(const int16_t* samples, int count);
    bool Drain();
    void Release();
    void Discard();

    Report m_report;
    AVFormatContext* m_format = nullptr;
    // Belongs to m_format and is freed with it.
    AVStream* m_stream = nullptr;
    AVCodecContext* m_codec = nullptr;
    AVFrame* m_frame = nullptr;
    AVPacket* m_packet = nullptr;
    int m_frameSize = 0;
    // Serves also as the time stamp of the next frame.
    int64_t m_samplesSent = 0;
    int64_t m_lastDts = AV_NOPTS_VALUE;
    int64_t m_packets = 0;
    // Holds less than one frame of samples between calls.
    std::vector<int16_t> m_pending;
    std::filesystem::path m_target;
    std::filesystem::path m_temporary;
};

bool FfmpegAudioFileEncoder::Open(const std::filesystem::path& target, const std::filesystem::path& temporary,
                                  const AudioFileSettings& settings) {
    // Anything left from an earlier recording goes first, while m_temporary still names that
    // recording's file.
    Discard();
    m_target = target;
    m_temporary = temporary;
    // This level applies to FFmpeg in the whole process, not just to this encoder.
    av_log_set_level(AV_LOG_ERROR);
    auto failed = [this](const char* condition, const char* message) {
        Fail(condition, message);
        Discard();
        return false;
    };
    // The container follows from the name of the target, so the temporary file may have any
    // extension.
    const AVOutputFormat* outFormat = av_guess_format(nullptr, target.c_str(), nullptr);
    if (outFormat == nullptr) return failed("outFormat != nullptr", "Could not find suitable output format");
    const AVCodec* audioCodec = avcodec_find_encoder(AV_CODEC_ID_MP3);
    if (audioCodec == nullptr) return failed("audioCodec != nullptr", "Audio codec not found");
    if (avformat_alloc_output_context2(&m_format, outFormat, nullptr, temporary.c_str()) < 0 || !m_format)
        return failed("m_avFormatContext != nullptr", "Memory error");
    m_stream = avformat_new_stream(m_format, nullptr);
    if (m_stream == nullptr) return failed("m_audio_avstream != nullptr", "Could not alloc audio stream");
    m_stream->id = int(m_format->nb_streams) - 1;
    m_codec = avcodec_alloc_context3(audioCodec);
    if (!m_codec) return failed("m_audio_avstream != nullptr", "Could not alloc audio stream");
    m_codec->sample_fmt = AV_SAMPLE_FMT_S16;
    m_codec->sample_rate = settings.sampleRate;
    m_codec->bit_rate = NearestBitRate(settings.sampleRate, settings.bitRate);
    const AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    av_channel_layout_copy(&m_codec->ch_layout, &mono);
    // One tick per sample: the stamps of successive packets never coincide.
    m_codec->time_base = AVRational{1, settings.sampleRate};
    m_stream->time_base = m_codec->time_base;
    if (m_format->oformat->flags & AVFMT_GLOBALHEADER) m_codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int result = avcodec_open2(m_codec, audioCodec, nullptr);
    if (result != 0) return failed("result == 0", "Could not open audio codec");
    if (avcodec_parameters_from_context(m_stream->codecpar, m_codec) < 0)
        return failed("m_audio_avstream != nullptr", "Could not alloc audio stream");
    // The size must not be 0: the loop in AddSamples advances by it and would never end.
    m_frameSize = m_codec->frame_size > 0 ? m_codec->frame_size : 1152;
    // From here on a file exists on the disk, and the open m_format->pb is what tells Discard to
    // delete it when a later step fails.
    result = avio_open(&m_format->pb, temporary.c_str(), AVIO_FLAG_WRITE);
    if (result != 0) return failed("result == 0", "Cannot open file");
    m_format->strict_std_compliance = FF_COMPLIANCE_UNOFFICIAL;
    // The muxer may replace the stream's time base while writing the header, which is why Drain
    // converts every stamp.
    result = avformat_write_header(m_format, nullptr);
    if (result < 0) return failed("result == 0", "Cannot open file");
    m_frame = av_frame_alloc();
    m_packet = av_packet_alloc();
    if (!m_frame || !m_packet) return failed("m_audioFrame", "Could not allocate audio frame");
    m_frame->format = AV_SAMPLE_FMT_S16;
    m_frame->sample_rate = settings.sampleRate;
    av_channel_layout_copy(&m_frame->ch_layout, &mono);
    // The buffer is allocated for a full frame, so the shorter last frame from Finish fits as
    // well.
    m_frame->nb_samples = m_frameSize;
    if (av_frame_get_buffer(m_frame, 0) < 0) return failed("m_audioFrame", "Could not allocate audio frame");
    m_pending.reserve(size_t(m_frameSize) * 2);
    return true;
}

// Fetches packets until the encoder wants more input or, after the flush in Finish, has none left;
// both are normal ends. A failed write is remembered but does not stop the loop, whereas an
// encoder error does.
bool FfmpegAudioFileEncoder::Drain() {
    bool ok = true;
    for (;;) {
        const int ret = avcodec_receive_packet(m_codec, m_packet);
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) return ok;
        if (ret < 0) return Fail("ret == 0", "Error encoding audio frame");
        // As an example, 576 ticks of 1/16,000 s would become 36 in a stream base of 1/1,000 s.
        // The pass flag lets a missing stamp through unchanged rather than scaling it as a number.
        m_packet->pts = av_rescale_q_rnd(m_packet->pts, m_codec->time_base, m_stream->time_base,
                                         AVRounding(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
        m_packet->dts = av_rescale_q_rnd(m_packet->dts, m_codec->time_base, m_stream->time_base,
                                         AVRounding(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
        m_packet->duration = av_rescale_q(m_packet->duration, m_codec->time_base, m_stream->time_base);
        m_packet->stream_index = m_stream->index;
        // A packet stamped like the one before would break the muxer's order; with stamps that
        // count samples it does not happen.
        if (m_packet->dts == m_lastDts) {
            av_packet_unref(m_packet);
            continue;
        }
        m_lastDts = m_packet->dts;
        const int written = av_interleaved_write_frame(m_format, m_packet);
        av_packet_unref(m_packet);
        if (written != 0)
            ok = Fail("ret == 0", "Error writing audio frame");
        else
            ++m_packets;
    }
}

bool FfmpegAudioFileEncoder::SendFrame(const int16_t* samples, int count) {
    // The encoder may still hold a reference to the buffer of the previous frame; without this,
    // new samples could overwrite data it has yet to read.
    if (av_frame_make_writable(m_frame) < 0) return Fail("ret >= 0", "Error filling audio frame");
    m_frame->nb_samples = count;
    std::copy(samples, samples + count, reinterpret_cast<int16_t*>(m_frame->data[0]));
    // The stamp is the number of samples sent before this frame: with frames of 1152 samples, 0,
    // then 1152, then 2304.
    m_frame->pts = m_samplesSent;
    m_samplesSent += count;
    if (avcodec_send_frame(m_codec, m_frame) < 0) return Fail("ret == 0", "Error encoding audio frame");
    // Emptying the encoder after each frame keeps it ready to accept the next one.
    return Drain();
}

bool FfmpegAudioFileEncoder::AddSamples(const int16_t* samples, int count) {
    // An empty or null batch is no failure while the recording is open.
    if (!IsOpen() || count <= 0 || !samples) return IsOpen();
    m_pending.insert(m_pending.end(), samples, samples + count);
    bool ok = true;
    size_t used = 0;
    // With a frame size of 576 and 1300 samples waiting, two frames go out and 148 samples stay.
    while (m_pending.size() - used >= size_t(m_frameSize)) {
        // SendFrame stands on the left so that later frames are still sent after one has failed,
        // while `ok` keeps the failure.
        ok = SendFrame(m_pending.data() + used, m_frameSize) && ok;
        used += size_t(m_frameSize);
    }
    // Erased once after the loop, so the remainder is shifted a single time rather than once per
    // frame.
    m_pending.erase(m_pending.begin(), m_pending.begin() + std::ptrdiff_t(used));
    return ok;
}

bool FfmpegAudioFileEncoder::Finish() {
    if (!IsOpen()) return false;
    bool ok = true;
    // The last samples go out as a short frame (the encoder pads it if it must).
    if (!m_pending.empty()) ok = SendFrame(m_pending.data(), int(m_pending.size()));
    m_pending.clear();
    // A null frame tells the encoder that the input has ended, and Drain then collects what it
    // held back. This has to come before the trailer, after which no packet may be written.
    if (avcodec_send_frame(m_codec, nullptr) >= 0) ok = Drain() && ok;
    if (av_write_trailer(m_format) != 0) ok = Fail("ret == 0", "Error writing audio frame");
    // Closed before the rename so that an error in writing out buffered data still counts. The
    // call also nulls the pointer, so Release does not close it again.
    if (avio_closep(&m_format->pb) < 0) ok = Fail("result == 0", "Cannot open file");
    Release();
    std::error_code error;
    // The target name appears only once the file is complete; a file already under that name is
    // replaced.
    if (ok && m_temporary != m_target) std::filesystem::rename(m_temporary, m_target, error);
    if (!ok || error) {
        if (error) Fail("rename", "Cannot name the recording");
        std::filesystem::remove(m_temporary, error);
        return false;
    }
    return true;
}

// Copes with a half-built encoder, since the FFmpeg free functions accept null pointers. Files,
// paths and counters are left alone, so the totals can still be read after Finish.
void FfmpegAudioFileEncoder::Release() {
    av_frame_free(&m_frame);
    av_packet_free(&m_packet);
    avcodec_free_context(&m_codec);
    if (m_format) {
        if (m_format->pb) avio_closep(&m_format->pb);
        avformat_free_context(m_format);
        m_format = nullptr;
    }
    m_stream = nullptr;
    m_pending.clear();
}

void FfmpegAudioFileEncoder::Discard() {
    // Has to be read before Release clears m_format. After Finish it is false, so a finished
    // recording is not deleted, and nothing is removed when the file was never opened.
    const bool hadFile = m_format && m_format->pb;
    Release();
    std::error_code error;
    if (hadFile && !m_temporary.empty()) std::filesystem::remove(m_temporary, error);
    m_samplesSent = 0;
    m_packets = 0;
    m_lastDts = AV_NOPTS_VALUE;
}

}  // namespace

// The C linkage keeps the name plain, so the module's loader can look it up as text, and the
// attribute exports it. The caller owns the encoder; AudioFileEncoder::Create puts it into a
// unique_ptr.
extern "C" __attribute__((visibility("default"))) AudioFileEncoder* QvCreateAudioFileEncoder(
    AudioFileEncoder::Report report) {
    return new FfmpegAudioFileEncoder(report);
}
