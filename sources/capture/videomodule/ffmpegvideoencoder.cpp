// The FFmpeg side of video capture, built as the module libqvistor-video.so: the engine opens it
// on the first video (capture/videoencoderloader.cpp), so that FFmpeg and what it brings (X11,
// libxml2, the TLS stacks) stay out of every program's start. It calls nothing of the engine:
// its log lines go back through the function the engine hands to its entry.
#include <cstdarg>
#include <cstdio>

#include "capture/videoencoder.h"

#include <unistd.h>

#include <atomic>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}


namespace {

// Numbers the videos of this process. Encoders may be created on different threads, and the atomic
// increment in Open still gives each its own number.
std::atomic<unsigned> s_videoCounter{0};
// Shared by all encoders and set by the module's entry. While it is null, messages are dropped
// before any formatting is done.
VideoEncoderLog s_log = nullptr;

// The attribute lets the compiler check the arguments against the format string. Both positions
// count from one.
void LogError(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LogError(const char* format, ...) {
    if (!s_log) return;
    // A longer message is cut to 1023 characters, as vsnprintf stays within the buffer and ends
    // the text with a zero.
    char line[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    s_log(line);
}

std::string ErrorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof(text));
    return text;
}

}  // namespace

// Writes one MP4 with H.264 pictures and mono AAC sound. Open comes first, then pictures and
// samples in any mixture, then Finish. The two streams meet only in the muxer: pictures are timed
// by the caller's frame index, sound by the count of samples encoded so far. Everything goes to a
// temporary file that gets the target's name only after a complete Finish. Destroying an
// unfinished encoder deletes that file.
class FfmpegVideoEncoder final : public VideoEncoder {
public:
    FfmpegVideoEncoder();
    ~FfmpegVideoEncoder() override;
    bool Open(const std::filesystem::path& target, const VideoEncoderSettings& settings) override;
    bool EncodePicture(const uint8_t* rows, int stride, int64_t frameIndex) override;
    bool RepeatPicture(int64_t frameIndex) override;
    bool AddSamples(const int16_t* samples, int count) override;
    bool PadSilenceTo(int64_t position) override;
    // The position the next added sample will get. Encoding moves samples from the pending count
    // to the written count and leaves the sum alone: 1024 written and 1500 pending make 2524, and
    // so do 2048 and 476 one frame later.
    int64_t GetAudioPosition() const override { return m_samplesWritten + int64_t(m_pendingCount); }
    int GetPendingSamples() const override { return m_pendingCount; }
    bool Finish() override;
    bool IsOpen() const override { return m_state != nullptr && !m_failed; }

private:
    struct State;
    bool EncodeAudioFrame(int samples);
    bool SendPicture(int64_t frameIndex);
    bool Drain(bool video);
    void Discard();

    std::unique_ptr<State> m_state;
    std::filesystem::path m_target;
    // Lies beside the target, so the closing rename stays within one folder.
    std::filesystem::path m_temporary;
    // Samples handed to the AAC encoder, which is also the time stamp of the next audio frame.
    // Pending samples are not in it.
    int64_t m_samplesWritten = 0;
    int m_pendingCount = 0;
    bool m_hasPicture = false;
    // Set by an error that ends the recording. IsOpen then answers false, and the methods that add
    // pictures or sound refuse further work.
    bool m_failed = false;
};

// Owns every FFmpeg object of one recording. All pointers start null and FFmpeg's free functions
// accept null, so an Open that stopped halfway is released by the same destructor as a complete
// one.
struct FfmpegVideoEncoder::State {
    AVFormatContext* format = nullptr;
    AVStream* videoStream = nullptr;
    AVStream* audioStream = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    AVFrame* picture = nullptr;
    AVFrame* audioFrame = nullptr;
    AVPacket* packet = nullptr;
    SwsContext* converter = nullptr;
    SwrContext* resampler = nullptr;
    bool headerWritten = false;
    // Whether the AAC encoder takes a last frame shorter than its frame size. Finish chooses
    // between a short frame and padding by it.
    bool smallLastFrame = false;
    // Samples waiting for a whole encoder frame.
    std::vector<int16_t> pending;

    ~State() {
        sws_freeContext(converter);
        swr_free(&resampler);
        av_frame_free(&picture);
        av_frame_free(&audioFrame);
        av_packet_free(&packet);
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        if (format) {
            // Freeing the format context does not close its file, so that is done first. Finish
            // closes the file itself, which sets pb to null, and this step is then skipped.
            if (format->pb) avio_closep(&format->pb);
            avformat_free_context(format);
        }
    }
};

namespace {

// Returns false in every case, so a caller can log and give up in one statement. Only a negative
// code adds FFmpeg's own text; the default of 0 means there is none to add.
bool Fail(const char* what, int code = 0) {
    LogError("Video capture: %s%s%s", what, code < 0 ? ": " : "", code < 0 ? ErrorText(code).c_str() : "");
    return false;
}

}  // namespace

FfmpegVideoEncoder::FfmpegVideoEncoder() = default;

FfmpegVideoEncoder::~FfmpegVideoEncoder() {
    if (m_state) Discard();
}

// The state goes first because its destructor closes the temporary file, which is then removed.
// The removal error is ignored: when Open fails early the file does not exist yet.
void FfmpegVideoEncoder::Discard() {
    m_state.reset();
    std::error_code error;
    if (!m_temporary.empty()) std::filesystem::remove(m_temporary, error);
    m_failed = true;
}

bool FfmpegVideoEncoder::Open(const std::filesystem::path& target, const VideoEncoderSettings& settings) {
    m_target = target;
    m_temporary = target;
    // The process id separates programs recording to one folder, the counter separates videos
    // within a program. For "clip.mp4", process 4120 and its third video this gives
    // "clip.mp4.tmp-4120-2".
    m_temporary += ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(s_videoCounter++);
    // FFmpeg's own log keeps to errors: the encoders' statistics are no news.
    av_log_set_level(AV_LOG_ERROR);
    m_state = std::make_unique<State>();
    State& s = *m_state;
    // Each failure below leaves through here, so a failed Open leaves no state and no temporary
    // file behind.
    auto failed = [this](const char* what, int code = 0) {
        Fail(what, code);
        Discard();
        return false;
    };
    // H.264 in 4:2:0 halves the colour planes: the sides must be even.
    if (settings.width < 2 || settings.height < 2 || settings.width % 2 || settings.height % 2 ||
        settings.frameRate < 1)
        return failed("the size must be even and the frame rate positive");
    // The container is named outright, since the temporary name does not end in ".mp4" and could
    // not be used to guess it.
    int result = avformat_alloc_output_context2(&s.format, nullptr, "mp4", m_temporary.c_str());
    if (result < 0 || !s.format) return failed("Could not find suitable output format", result);
    const AVCodec* videoCodec = avcodec_find_encoder(AV_CODEC_ID_H264);
    if (!videoCodec) return failed("Video codec not found");
    const AVCodec* audioCodec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!audioCodec) return failed("Audio codec not found");
    s.videoStream = avformat_new_stream(s.format, nullptr);
    if (!s.videoStream) return failed("Could not alloc video stream");
    s.videoStream->id = int(s.format->nb_streams) - 1;
    s.audioStream = avformat_new_stream(s.format, nullptr);
    if (!s.audioStream) return failed("Could not alloc audio stream");
    s.audioStream->id = int(s.format->nb_streams) - 1;
    // MP4 keeps the codec headers once in the container instead of repeating them in the stream.
    // The encoders must learn this through their flags before they are opened.
    const bool globalHeader = (s.format->oformat->flags & AVFMT_GLOBALHEADER) != 0;

    s.video = avcodec_alloc_context3(videoCodec);
    if (!s.video) return failed("Memory error");
    s.video->bit_rate = settings.videoBitRate;
    s.video->width = settings.width;
    s.video->height = settings.height;
    // One tick is one picture, so a frame index serves directly as a time stamp: at 30 frames per
    // second, index 45 is shown at 1.5 seconds.
    s.video->time_base = AVRational{1, settings.frameRate};
    s.video->framerate = AVRational{settings.frameRate, 1};
    s.videoStream->time_base = s.video->time_base;
    s.video->gop_size = 10;
    s.video->pix_fmt = AV_PIX_FMT_YUV420P;
    s.video->max_b_frames = 1;
    if (globalHeader) s.video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "preset", "fast", 0);
    av_dict_set(&options, "tune", "zerolatency", 0);
    av_dict_set(&options, "qp", "18", 0);
    // Options the encoder does not know stay in the dictionary and are no error, so an H.264
    // encoder without these names can still open. What is left is freed on both outcomes.
    result = avcodec_open2(s.video, videoCodec, &options);
    av_dict_free(&options);
    if (result != 0) return failed("Could not open video codec", result);
    // Copied only after the encoder is open, because opening it fills in the codec headers that
    // the container header needs.
    if (avcodec_parameters_from_context(s.videoStream->codecpar, s.video) < 0) return failed("Memory error");

    s.audio = avcodec_alloc_context3(audioCodec);
    if (!s.audio) return failed("Memory error");
    s.audio->sample_rate = k_sampleRate;
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    av_channel_layout_copy(&s.audio->ch_layout, &mono);
    s.audio->sample_fmt = AV_SAMPLE_FMT_FLTP;
    s.audio->bit_rate = 192000;
    // Sample-exact time stamps: one tick per sample.
    s.audio->time_base = AVRational{1, k_sampleRate};
    s.audioStream->time_base = s.audio->time_base;
    s.audio->profile = FF_PROFILE_AAC_LOW;
    s.audio->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
    if (globalHeader) s.audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    result = avcodec_open2(s.audio, audioCodec, nullptr);
    if (result != 0) return failed("Could not open audio codec", result);
    if (avcodec_parameters_from_context(s.audioStream->codecpar, s.audio) < 0) return failed("Memory error");
    s.smallLastFrame = (audioCodec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME) != 0;

    result = avio_open(&s.format->pb, m_temporary.c_str(), AVIO_FLAG_WRITE);
    if (result < 0) return failed("Cannot open file", result);
    s.format->strict_std_compliance = FF_COMPLIANCE_UNOFFICIAL;
    // Needs the parameters of both streams. The muxer may replace the stream time bases here,
    // which is why Drain converts every time stamp.
    result = avformat_write_header(s.format, nullptr);
    if (result < 0) return failed("Cannot write the container header", result);
    s.headerWritten = true;

    s.picture = av_frame_alloc();
    s.audioFrame = av_frame_alloc();
    s.packet = av_packet_alloc();
    if (!s.picture || !s.audioFrame || !s.packet) return failed("Could not allocate audio frame");
    s.picture->format = AV_PIX_FMT_YUV420P;
    s.picture->width = settings.width;
    s.picture->height = settings.height;
    // Format, width and height must be set before this call, as the buffer's size comes from them.
    if ((result = av_frame_get_buffer(s.picture, 0)) < 0) return failed("Memory error", result);
    s.audioFrame->format = AV_SAMPLE_FMT_FLTP;
    s.audioFrame->sample_rate = k_sampleRate;
    av_channel_layout_copy(&s.audioFrame->ch_layout, &mono);
    // Opening the encoder sets frame_size; 0 means it accepts any length, and 1024 is used then.
    // This also fixes the buffer's capacity, which no later frame may exceed.
    s.audioFrame->nb_samples = s.audio->frame_size > 0 ? s.audio->frame_size : 1024;
    if ((result = av_frame_get_buffer(s.audioFrame, 0)) < 0) return failed("Could not allocate audio frame", result);
    s.converter = sws_getContext(settings.width, settings.height, AV_PIX_FMT_RGB24, settings.width, settings.height,
                                 AV_PIX_FMT_YUV420P, SWS_BICUBLIN, nullptr, nullptr, nullptr);
    if (!s.converter) return failed("Could not create the colour converter");
    // Only the sample format changes, from 16-bit integers to planar floats. With equal rates on
    // both sides a conversion yields as many samples as it gets, and EncodeAudioFrame checks for
    // that.
    result = swr_alloc_set_opts2(&s.resampler, &mono, AV_SAMPLE_FMT_FLTP, k_sampleRate, &mono, AV_SAMPLE_FMT_S16,
                                 k_sampleRate, 0, nullptr);
    if (result < 0 || (result = swr_init(s.resampler)) < 0) return failed("Could not create the audio converter", result);
    s.pending.reserve(size_t(s.audioFrame->nb_samples) * 4);
    return true;
}

// Writes every packet the encoder has ready.
bool FfmpegVideoEncoder::Drain(bool video) {
    State& s = *m_state;
    AVCodecContext* codec = video ? s.video : s.audio;
    AVStream* stream = video ? s.videoStream : s.audioStream;
    for (;;) {
        const int result = avcodec_receive_packet(codec, s.packet);
        // Neither is an error: the encoder wants more input, or it has been flushed and has given
        // its last packet.
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return true;
        if (result < 0) return Fail(video ? "Failed to encode video" : "Failed to encode audio", result);
        // A picture lasts one frame: the container's last frame keeps its length with it.
        if (video && s.packet->duration == 0) s.packet->duration = 1;
        // Follows the duration above so that it is converted too. With 30 frames per second and a
        // stream base of 1/15360, time stamp 3 becomes 1536 and duration 1 becomes 512.
        av_packet_rescale_ts(s.packet, codec->time_base, stream->time_base);
        s.packet->stream_index = stream->index;
        // The muxer may hold packets back to put sound and pictures in time order. It takes over
        // the packet's data, and the unref below leaves the packet blank for the next round.
        const int written = av_interleaved_write_frame(s.format, s.packet);
        av_packet_unref(s.packet);
        if (written != 0) return Fail(video ? "Error writing video frame" : "Error writing audio frame", written);
    }
}

bool FfmpegVideoEncoder::EncodePicture(const uint8_t* rows, int stride, int64_t frameIndex) {
    if (!IsOpen()) return false;
    State& s = *m_state;
    // The encoder may still hold a reference to the previous picture. The frame then gets a new
    // buffer here; without it the conversion would overwrite a picture not yet encoded.
    if (av_frame_make_writable(s.picture) < 0) return Fail("Memory error");
    const uint8_t* planes[1] = {rows};
    const int strides[1] = {stride};
    // Reads the whole picture as one slice of RGB24 rows, with the stride in bytes: a tightly
    // packed row of 1920 pixels has 5760.
    sws_scale(s.converter, planes, strides, 0, s.picture->height, s.picture->data, s.picture->linesize);
    m_hasPicture = true;
    return SendPicture(frameIndex);
}

bool FfmpegVideoEncoder::RepeatPicture(int64_t frameIndex) {
    // The last converted picture is still in its frame: the encoder keeps its own reference.
    if (!IsOpen() || !m_hasPicture) return false;
    return SendPicture(frameIndex);
}

bool FfmpegVideoEncoder::SendPicture(int64_t frameIndex) {
    State& s = *m_state;
    s.picture->pts = frameIndex;
    // Drain empties the encoder after each picture, so this call is not turned away because of
    // packets still waiting to be fetched.
    const int result = avcodec_send_frame(s.video, s.picture);
    if (result < 0) {
        // A picture the encoder refuses is only a missing picture.
        Fail("Failed to encode video", result);
        return true;
    }
    // Unlike a refused picture, a failure to fetch or write packets ends the recording.
    if (!Drain(true)) m_failed = true;
    return !m_failed;
}

// Encodes the oldest pending samples. The caller makes sure that at least this many are pending
// and that they fit the audio frame's buffer.
bool FfmpegVideoEncoder::EncodeAudioFrame(int samples) {
    State& s = *m_state;
    int result = av_frame_make_writable(s.audioFrame);
    if (result < 0) return Fail("Memory error", result);
    const uint8_t* in[1] = {reinterpret_cast<const uint8_t*>(s.pending.data())};
    result = swr_convert(s.resampler, s.audioFrame->data, samples, in, samples);
    if (result != samples) return Fail("Audio format conversion failed", result);
    s.audioFrame->nb_samples = samples;
    // The count before this frame is its start: full frames of 1024 get 0, 1024, 2048 and so on.
    s.audioFrame->pts = m_samplesWritten;
    result = avcodec_send_frame(s.audio, s.audioFrame);
    if (result < 0) return Fail("Failed to encode audio", result);
    // The count moves on only once the encoder has accepted the frame.
    m_samplesWritten += samples;
    s.pending.erase(s.pending.begin(), s.pending.begin() + samples);
    m_pendingCount = int(s.pending.size());
    return Drain(false);
}

bool FfmpegVideoEncoder::AddSamples(const int16_t* samples, int count) {
    if (!IsOpen()) return false;
    if (count <= 0) return true;
    State& s = *m_state;
    // The samples are copied, so the caller may reuse its buffer at once.
    s.pending.insert(s.pending.end(), samples, samples + count);
    m_pendingCount = int(s.pending.size());
    const int frame = s.audio->frame_size > 0 ? s.audio->frame_size : 1024;
    // Leaves less than one frame pending: 2500 samples with a frame size of 1024 make two frames
    // and leave 452.
    while (int(s.pending.size()) >= frame)
        if (!EncodeAudioFrame(frame)) {
            m_failed = true;
            return false;
        }
    return true;
}

bool FfmpegVideoEncoder::PadSilenceTo(int64_t position) {
    if (!IsOpen()) return false;
    // A second at a time: a long silence costs no more memory than a short one.
    const std::vector<int16_t> silence(size_t(k_sampleRate), 0);
    // The gap is measured again after each piece, since AddSamples moves the position. A gap of
    // 2.5 seconds takes three calls; a position already reached takes none.
    for (int64_t missing = position - GetAudioPosition(); missing > 0; missing = position - GetAudioPosition())
        if (!AddSamples(silence.data(), int(std::min<int64_t>(missing, k_sampleRate)))) return false;
    return true;
}

// Whatever the outcome, the encoder is closed afterwards and the temporary name is no longer
// wanted.
bool FfmpegVideoEncoder::Finish() {
    if (!IsOpen()) {
        if (m_state) Discard();
        return false;
    }
    State& s = *m_state;
    bool ok = true;
    // The last samples: a short frame where the encoder takes one, else padded with silence.
    if (!s.pending.empty()) {
        const int frame = s.audio->frame_size > 0 ? s.audio->frame_size : 1024;
        // With 300 samples left and a frame size of 1024, this adds 724 zeros, so the sound ends
        // slightly later than the last real sample.
        if (!s.smallLastFrame) s.pending.resize(size_t(frame), 0);
        ok = EncodeAudioFrame(int(s.pending.size()));
    }
    // Both encoders drained of their delayed packets before the trailer.
    ok = ok && avcodec_send_frame(s.video, nullptr) >= 0 && Drain(true);
    // A null frame marks the end of input, after which Drain runs until the encoder reports its
    // end. An earlier failure skips the remaining steps.
    ok = ok && avcodec_send_frame(s.audio, nullptr) >= 0 && Drain(false);
    if (ok) {
        // Writes the index without which players cannot read an MP4, so it has to follow the last
        // packet of both streams.
        const int result = av_write_trailer(s.format);
        if (result != 0) ok = Fail("Cannot write the container trailer", result);
    }
    if (ok) {
        // Closed here and not left to the state's destructor, because closing writes out buffered
        // bytes and an error there, such as a full disk, must still count as a failure.
        const int result = avio_closep(&s.format->pb);
        if (result < 0) ok = Fail("Cannot close the file", result);
    }
    if (!ok) {
        Discard();
        return false;
    }
    m_state.reset();
    std::error_code error;
    // Replaces an existing file of that name in one step, so the target is never seen half
    // written.
    std::filesystem::rename(m_temporary, m_target, error);
    if (error) {
        LogError("Video capture: cannot name the video %s: %s", m_target.string().c_str(), error.message().c_str());
        std::filesystem::remove(m_temporary, error);
        m_failed = true;
        return false;
    }
    return true;
}

// The plain C name and default visibility let the engine find this function by name in the loaded
// module. The caller receives ownership of the encoder, and the log function given last serves all
// encoders.
extern "C" __attribute__((visibility("default"))) VideoEncoder* QvCreateVideoEncoder(VideoEncoderLog log) {
    s_log = log;
    return new FfmpegVideoEncoder();
}
